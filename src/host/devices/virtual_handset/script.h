// virtual_handset: the script language that drives the handset, parsed in full before
// anything runs so that a bad line stops the run before it starts.
//
// One command a line; '#' outside quotes starts a comment; blank lines are ignored.
// Arguments are separated by spaces or tabs. An argument may be written in double quotes
// to hold spaces or '#'; inside quotes \" stands for " and \\ for \. Numbers are decimal.
//
//   start                                  starts the program (lines before it set up)
//   wait MS                                virtual time moves on, timers fire on time
//   cpu PERCENT                            load from now on (0 to 100)
//   memory LOAD [AVAIL_BYTES TOTAL_BYTES]  memory load, and optionally the byte counts
//   storage FREE_BYTES TOTAL_BYTES
//   registry ROOT\KEY NAME VALUE           ROOT is HKLM or HKCU; VALUE a 32-bit DWORD
//   registry-delete ROOT\KEY [NAME]        a value, or the whole key
//   ras connect|disconnect NAME
//   ras send|receive NAME BYTES            adds to the connection's 32-bit counters
//   nic add NAME wireless|wired SPEED      SPEED in units of 100 bit/s
//   nic send|receive NAME PACKETS
//   nic media NAME connected|disconnected
//   nic remove NAME
//   nic driver present|absent              whether "UIO1:" can be opened
//   tap X Y
//   answer ok|cancel                       the answer to the next message box
//   rotate WxH
//   second-start                           starts the program again, inside the first
//   snapshot FILE [ZOOM]                   the screen as PNG, each pixel ZOOM x ZOOM
//   windows                                prints the window tree
// On a PC's desktop (--taskbar pc):
//   icon-click ID                          a left click on the notification icon ID
//   icon-right-click ID                    a right click on it
//   menu-pick TEXT                         the pick in the next popup menu (none: it is
//                                          dismissed)
//   taskbar-restart                        the shell ends and starts again
//   small-icon-size SIDE                   the display scale gives small icons this side
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::handset {

enum class RegistryRoot { LocalMachine, CurrentUser };

enum class Op {
    Start,
    Wait,
    Cpu,
    Memory,
    Storage,
    Registry,
    RegistryDelete,
    RasConnect,
    RasSend,
    RasReceive,
    RasDisconnect,
    NicAdd,
    NicSend,
    NicReceive,
    NicMedia,
    NicRemove,
    NicDriver,
    Tap,
    Answer,
    Rotate,
    SecondStart,
    Snapshot,
    Windows,
    IconClick,
    IconRightClick,
    MenuPick,
    TaskbarRestart,
    SmallIconSize,
};

// One parsed line. Which fields a command uses:
//   wait: n1 = MS                         cpu: n1 = PERCENT
//   memory: n1 = LOAD; with figures (flag) n2 = AVAIL, n3 = TOTAL
//   storage: n1 = FREE, n2 = TOTAL        rotate: n1 = W, n2 = H
//   registry: root, key, value_name, n1 = VALUE
//   registry-delete: root, key; with a NAME (flag) value_name
//   ras ...: name, n1 = BYTES             nic ...: name, n1 = SPEED or PACKETS
//   nic add: flag = wireless              nic media: flag = connected
//   nic driver: flag = present            answer: flag = ok
//   tap: x, y                             snapshot: path, n1 = ZOOM (1 when not given)
//   icon-click, icon-right-click: n1 = ID menu-pick: name = TEXT
//   small-icon-size: n1 = SIDE
struct Command {
    Op op = Op::Windows;
    int line = 0;
    std::u16string name;
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::u16string key;
    std::u16string value_name;
    std::string path;
    uint64_t n1 = 0;
    uint64_t n2 = 0;
    uint64_t n3 = 0;
    int32_t x = 0;
    int32_t y = 0;
    bool flag = false;
};

struct Script {
    std::vector<Command> setup;  // lines before `start`, run before the program starts
    std::vector<Command> run;    // lines run one at a time while the program is idle
};

// Limits that script values must respect.
constexpr std::size_t kMaxRasNameLength = 20;     // a RAS entry name, as the handset stores it
constexpr std::size_t kMaxNicNameLength = 1000;   // units of a driver's binding name
constexpr std::size_t kMaxRegistryNameLength = 255;
constexpr uint64_t kMaxZoom = 16;
constexpr std::size_t kMaxMenuTextLength = 255;
constexpr uint64_t kMinSmallIconSide = 8;
constexpr uint64_t kMaxSmallIconSide = 256;

// Parses a whole script. On success fills `script` and returns true; otherwise returns
// false with one message per bad line, each "script:LINE: what is wrong".
bool ParseScript(std::string_view text, Script& script, std::vector<std::string>& errors);

// A decimal number without sign that fits 64 bits; false otherwise.
bool ParseUnsigned(std::string_view text, uint64_t& value);

}  // namespace host::handset
