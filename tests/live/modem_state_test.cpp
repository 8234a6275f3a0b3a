// tests/live: the modem table without a bus: the signal bars at their edges, the first
// modem with a signal, answers of the wrong type, invalidated or unknown, modems that
// vanish, and the cellular count with and without a bearer's link.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "host/devices/live_linux/modem_state.h"

namespace {

using namespace host::live;

// The three modem paths are named so that numeric order (0, 2, 10) differs from text order, where
// "Modem/10" sorts before "Modem/2"; the table is expected to follow the numbers.
const std::string kModem0 = "/org/freedesktop/ModemManager1/Modem/0";
const std::string kModem2 = "/org/freedesktop/ModemManager1/Modem/2";
const std::string kModem10 = "/org/freedesktop/ModemManager1/Modem/10";
const std::string kBearer0 = "/org/freedesktop/ModemManager1/Bearer/0";
const std::string kBearer1 = "/org/freedesktop/ModemManager1/Bearer/1";

// Each helper builds a BusValue whose signature is the one the table accepts for a property: "i"
// for State, "(ub)" for SignalQuality, "ao" for Bearers and "s" for a bearer's Interface.
BusValue Int(int32_t value) { return {.signature = "i", .number = value}; }
// The flag stays true throughout these tests, so none of them show what a false flag does.
BusValue Quality(uint32_t percent, bool recent = true) {
    return {.signature = "(ub)", .number = percent, .flag = recent};
}
BusValue Paths(std::vector<std::string> paths) { return {.signature = "ao", .paths = std::move(paths)}; }
BusValue Text(std::string text) { return {.signature = "s", .text = std::move(text)}; }

// Builds a link that is up; a case that needs a down link clears `up` afterwards.
LinkInfo UpLink(std::string name, bool ppp, bool wwan) {
    LinkInfo link;
    link.name = std::move(name);
    link.up = true;
    link.ppp = ppp;
    link.wwan = wwan;
    return link;
}

// Bars are six times the percent divided by a hundred, rounded: 8 gives 0.48, so 0 bars, and 9
// gives 0.54, so 1 bar; 91 gives 5.46, so 5 bars, and 92 gives 5.52, so 6 bars. Anything from 100
// up, up to UINT32_MAX, stays at 6.
TEST(SignalBars, RoundToTheNearestOfSixBarsAndHoldAboveAHundred) {
    const struct {
        uint32_t percent;
        uint32_t bars;
    } cases[] = {{0, 0}, {8, 0}, {9, 1}, {50, 3}, {91, 5}, {92, 6}, {100, 6}, {101, 6}, {UINT32_MAX, 6}};
    for (const auto& c : cases) EXPECT_EQ(SignalBars(c.percent), c.bars) << c.percent << " %";
}

TEST(ModemTable, TheFirstModemInItsNumberingThatHasASignalQualityGivesIt) {
    ModemTable table;
    EXPECT_EQ(table.SignalPercent(), std::nullopt) << "no modem";
    // Modem/10 is added first, so the answer cannot come from insertion order.
    table.SetModem(kModem10, {{"SignalQuality", Quality(20)}});
    table.SetModem(kModem2, {{"SignalQuality", Quality(80)}});
    // Modem/0 comes first in number but is passed over because it has no SignalQuality.
    table.SetModem(kModem0, {{"State", Int(8)}});  // no signal quality
    EXPECT_EQ(table.SignalPercent(), 80u) << "Modem/2 comes before Modem/10";
    // 80 % gives 4.8 bars, which rounds to 5.
    EXPECT_EQ(table.SignalStrengthBars(), 5u);

    // UpdateModem returns true only for a modem already in the table. Modem/0 now leads, and its
    // 101 % is held at 100 %, giving 6 bars.
    ASSERT_TRUE(table.UpdateModem(kModem0, {{"SignalQuality", Quality(101)}}));
    EXPECT_EQ(table.SignalPercent(), 100u) << "above 100 % is held at 100 %";
    EXPECT_EQ(table.SignalStrengthBars(), 6u);

    // The third argument lists invalidated property names. Dropping Modem/0's quality hands the
    // lead back to Modem/2.
    ASSERT_TRUE(table.UpdateModem(kModem0, {}, {"SignalQuality"}));
    EXPECT_EQ(table.SignalPercent(), 80u) << "an invalidated quality is gone";
    // Once Modem/2 is removed, only Modem/10's 20 % is left.
    ASSERT_TRUE(table.RemoveModem(kModem2));
    EXPECT_EQ(table.SignalPercent(), 20u);
    table.Clear();
    EXPECT_EQ(table.SignalStrengthBars(), std::nullopt);
}

TEST(ModemTable, AValueOfTheWrongTypeOrInvalidatedCountsAsAbsentAndAnUnknownPropertyIsLeftAlone) {
    const struct {
        const char* property;
        std::optional<BusValue> value;  // none: invalidated
    } cases[] = {
        {"SignalQuality", BusValue{.signature = "u", .number = 60}},
        {"SignalQuality", BusValue{.signature = "(uu)", .number = 60}},
        {"SignalQuality", BusValue{.signature = "(ubs)", .number = 60}},
        {"SignalQuality", std::nullopt},
        {"State", BusValue{.signature = "u", .number = kModemStateConnected}},
        {"State", BusValue{.signature = "s", .text = "connected"}},
        {"State", std::nullopt},
        {"Bearers", BusValue{.signature = "as", .paths = {kBearer0}}},
        {"Bearers", BusValue{.signature = "o", .text = kBearer0}},
        {"Bearers", std::nullopt},
        {"Manufacturer", Text("Stand-in")},
        {"Manufacturer", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + (c.value ? " as " + c.value->signature : " invalidated"));
        ModemTable table;
        // Every case starts from the same connected modem with a 60 % signal and a bearer on
        // wwan0, then spoils one property.
        table.SetModem(kModem0, {{"State", Int(kModemStateConnected)},
                                 {"SignalQuality", Quality(60)},
                                 {"Bearers", Paths({kBearer0})}});
        ASSERT_TRUE(table.SetBearer(kBearer0, {{"Interface", Text("wwan0")}}));
        if (c.value) ASSERT_TRUE(table.UpdateModem(kModem0, {{c.property, *c.value}}));
        else ASSERT_TRUE(table.UpdateModem(kModem0, {}, {c.property}));
        const std::string property = c.property;
        // Only a spoiled SignalQuality loses the signal. Only a spoiled State stops the modem from
        // counting as connected. A spoiled State or Bearers loses the carrier, and Manufacturer
        // changes nothing.
        EXPECT_EQ(table.SignalPercent().has_value(), property != "SignalQuality");
        EXPECT_EQ(table.ConnectedModems().size(), property == "State" ? 0u : 1u);
        EXPECT_EQ(table.CarrierOf("wwan0").has_value(), property != "State" && property != "Bearers");
    }

    ModemTable table;
    table.SetModem(kModem0, {{"State", Int(kModemStateConnected)}, {"Bearers", Paths({kBearer0})}});
    // The interface is given with signature "o" instead of "s". The modem still counts as
    // connected, but the bearer names no link.
    ASSERT_TRUE(table.SetBearer(kBearer0, {{"Interface", {.signature = "o", .text = "wwan0"}}}));
    EXPECT_FALSE(table.CarrierOf("wwan0")) << "an interface name of the wrong type names nothing";
    EXPECT_EQ(table.ConnectedModems().at(0).interfaces.size(), 0u);
}

TEST(ModemTable, ModemsThatVanishBetweenTwoAnswersAreNotBroughtBack) {
    ModemTable table;
    table.SetModem(kModem0, {{"State", Int(kModemStateConnected)}, {"Bearers", Paths({kBearer0, kBearer1})}});
    // Bearers named by a modem that have no answer yet are listed in the order the modem gives
    // them.
    EXPECT_EQ(table.UnknownBearers(), (std::vector<std::string>{kBearer0, kBearer1}));
    ASSERT_TRUE(table.SetBearer(kBearer0, {{"Interface", Text("wwan0")}}));
    EXPECT_EQ(table.UnknownBearers(), std::vector<std::string>{kBearer1});

    // A second removal returns false, as does an update of the removed modem.
    ASSERT_TRUE(table.RemoveModem(kModem0));
    EXPECT_FALSE(table.RemoveModem(kModem0));
    EXPECT_FALSE(table.UpdateModem(kModem0, {{"SignalQuality", Quality(50)}})) << "a change of a removed modem";
    EXPECT_FALSE(table.HasModem(kModem0));
    // SetBearer is refused for a bearer that only a removed modem named, and UpdateBearer is
    // refused for a bearer that had an answer.
    EXPECT_FALSE(table.SetBearer(kBearer1, {{"Interface", Text("wwan1")}})) << "an answer for a removed bearer";
    EXPECT_FALSE(table.UpdateBearer(kBearer0, {{"Interface", Text("wwan9")}})) << "its bearers went with it";
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.SignalPercent(), std::nullopt);
    EXPECT_TRUE(table.UnknownBearers().empty());

    // Replugged under a new path, its bearers are asked for again.
    table.SetModem(kModem2, {{"State", Int(kModemStateConnected)}, {"Bearers", Paths({kBearer0})}});
    // The same bearer path, named by a new modem, has no answer again, so the old wwan0 interface
    // does not carry over.
    EXPECT_EQ(table.UnknownBearers(), std::vector<std::string>{kBearer0});
    EXPECT_FALSE(table.CarrierOf("wwan0"));
}

TEST(ModemTable, TheCarrierOfALinkIsTheConnectedModemsBearerThatNamesIt) {
    ModemTable table;
    // State 8 is not kModemStateConnected, so Modem/0's bearer cannot carry wwan0.
    table.SetModem(kModem0, {{"State", Int(8)}, {"Bearers", Paths({kBearer0})}});
    table.SetModem(kModem2, {{"State", Int(kModemStateConnected)}, {"Bearers", Paths({kBearer1})}});
    ASSERT_TRUE(table.SetBearer(kBearer0, {{"Interface", Text("wwan0")}}));
    ASSERT_TRUE(table.SetBearer(kBearer1, {{"Interface", Text("wwan1")}}));
    EXPECT_FALSE(table.CarrierOf("wwan0")) << "a registered modem carries no connection";
    // An empty interface name matches no bearer.
    EXPECT_FALSE(table.CarrierOf(""));
    const auto carrier = table.CarrierOf("wwan1");
    ASSERT_TRUE(carrier);
    EXPECT_EQ(carrier->modem, kModem2);
    EXPECT_EQ(carrier->bearer, kBearer1);

    // Once the bearer's Interface is invalidated, no link belongs to it.
    ASSERT_TRUE(table.UpdateBearer(kBearer1, {}, {"Interface"}));
    EXPECT_FALSE(table.CarrierOf("wwan1"));
}

// CountConnections counts a connected modem once. Its WWAN link is counted as cellular and its PPP
// link as a modem connection, whichever its named link is. A modem with no matching link up is
// counted in the cellular count. For example, the last case gives 0 modem and 2 cellular: wwan0 is
// Modem/0's, and Modem/2's wwan5 is missing.
TEST(CellularCount, AConnectedModemCountsOnceWithOrWithoutItsLink) {
    const LinkInfo wwan0 = UpLink("wwan0", false, true);
    const LinkInfo ppp0 = UpLink("ppp0", true, false);
    LinkInfo wwan1_down = UpLink("wwan1", false, true);
    wwan1_down.up = false;
    // usb0 is neither PPP nor WWAN, so it adds to neither count, and the modem naming it adds 1
    // cellular.
    const LinkInfo usb0 = UpLink("usb0", false, false);  // a modem's Ethernet-like data link
    const struct {
        const char* what;
        std::vector<LinkInfo> links;
        std::vector<ConnectedModem> modems;
        uint32_t modem;
        uint32_t cellular;
    } cases[] = {
        {"no modem", {wwan0, ppp0}, {}, 1, 1},
        {"a modem whose bearer names a WWAN link up", {wwan0}, {{kModem0, {"wwan0"}}}, 0, 1},
        {"a modem whose bearer names a PPP link up", {ppp0}, {{kModem0, {"ppp0"}}}, 1, 0},
        {"a modem whose bearer names no interface", {wwan0}, {{kModem0, {}}}, 0, 2},
        {"a modem whose link is down", {wwan1_down}, {{kModem0, {"wwan1"}}}, 0, 1},
        {"a modem whose link is not a RAS link", {usb0}, {{kModem0, {"usb0"}}}, 0, 1},
        {"a modem whose link is missing", {}, {{kModem0, {"wwan7"}}}, 0, 1},
        {"two modems, one with its link", {wwan0}, {{kModem0, {"wwan0"}}, {kModem2, {"wwan5"}}}, 0, 2},
    };
    for (const auto& c : cases) {
        const ConnectionCounts counts = CountConnections(c.links, c.modems);
        EXPECT_EQ(counts.modem, c.modem) << c.what;
        EXPECT_EQ(counts.cellular, c.cellular) << c.what;
        // The count called without modems gives the same network number, so modems never change
        // the network count.
        EXPECT_EQ(counts.network, CountConnections(c.links).network) << c.what << ": the network count is the links'";
    }
}

}  // namespace
