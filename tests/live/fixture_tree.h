// tests/live: a throw-away folder tree standing in for the machine's /proc and /sys.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace live_test {

class FixtureTree {
public:
    FixtureTree() {
        // mkdtemp rewrites the trailing XXXXXX in place, which the writable data() of the string
        // allows.
        std::string pattern = (std::filesystem::temp_directory_path() / "vantlow-live-XXXXXX").string();
        // A failure only adds a test failure; construction goes on.
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
    }
    ~FixtureTree() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(root_, ignored);
    }
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::string& Root() const { return root_; }

    // Writes `text` to the machine path `path` (such as "/proc/stat") below the root.
    void Write(const std::string& path, const std::string& text) const {
        // Plain string joining, not the path operator: `path` must begin with "/", so "/proc/stat"
        // becomes the root followed by "/proc/stat", whereas joining an absolute path with the
        // operator would drop the root.
        std::filesystem::path full = root_ + path;
        std::filesystem::create_directories(full.parent_path());
        // Each write replaces what the file held; binary mode keeps "\n" as written.
        std::ofstream(full, std::ios::binary | std::ios::trunc) << text;
    }
    void MakeFolder(const std::string& path) const { std::filesystem::create_directories(root_ + path); }
    void Remove(const std::string& path) const {
        std::error_code ignored;
        // A path that is not there is ignored.
        std::filesystem::remove_all(root_ + path, ignored);
    }

    struct Link {
        std::string name;
        int ifindex = 0;
        int type = 1;               // ARPHRD_ETHER
        std::string flags = "0x1003";  // up, broadcast, multicast
        std::string operstate = "up";
        std::string carrier = "1";
        std::string uevent;
        std::string wireless_entry;  // "phy80211" or "wireless", or none
        uint64_t rx_bytes = 0, tx_bytes = 0, rx_packets = 0, tx_packets = 0;
        std::string speed;  // none when empty
    };

    // One interface of /sys/class/net as the kernel shows it.
    void AddLink(const Link& link) const {
        // Each figure ends with a newline; uevent is written exactly as given; carrier and speed
        // are left out when empty, and wireless_entry becomes an empty folder beside them.
        const std::string dir = "/sys/class/net/" + link.name + "/";
        Write(dir + "ifindex", std::to_string(link.ifindex) + "\n");
        Write(dir + "type", std::to_string(link.type) + "\n");
        Write(dir + "flags", link.flags + "\n");
        Write(dir + "operstate", link.operstate + "\n");
        if (!link.carrier.empty()) Write(dir + "carrier", link.carrier + "\n");
        Write(dir + "uevent", link.uevent);
        if (!link.wireless_entry.empty()) MakeFolder(dir + link.wireless_entry);
        Write(dir + "statistics/rx_bytes", std::to_string(link.rx_bytes) + "\n");
        Write(dir + "statistics/tx_bytes", std::to_string(link.tx_bytes) + "\n");
        Write(dir + "statistics/rx_packets", std::to_string(link.rx_packets) + "\n");
        Write(dir + "statistics/tx_packets", std::to_string(link.tx_packets) + "\n");
        if (!link.speed.empty()) Write(dir + "speed", link.speed + "\n");
    }

private:
    std::string root_;
};

}  // namespace live_test
