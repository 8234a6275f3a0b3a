// tests/program: meters whose samples the test sets, for the graph and routing tests.
#pragma once

#include <vector>

#include "app/startup.h"
#include "graph/dual_graph_meter.h"

namespace program_test {

struct Reading {
    LONG result = 1;
    LONG level = 0;
    LONG secondLevel = 0;
    LONG plotValue = 0;
};

// Hands out the queued readings, one per Sample call (the last one repeats).
template <class Base>
class ScriptedMeter : public Base {
public:
    using Base::Base;
    std::vector<Reading> readings;
    std::size_t next = 0;
    int samples = 0;

    LONG Sample(LONG* level, LONG* secondLevel, LONG, LONG* plotValue) override {
        ++samples;
        if (readings.empty()) return 0;
        const Reading& r = readings[next < readings.size() ? next : readings.size() - 1];
        ++next;
        if (r.result == 0) return 0;
        *level = r.level;
        *secondLevel = r.secondLevel;
        *plotValue = r.plotValue;
        return r.result;
    }
};

// A CPU meter whose samples the test sets, filled from the settings as startup fills it.
class FixedMeter : public ScriptedMeter<CpuMeter> {
public:
    FixedMeter() { CopySettings(this); }
    void Queue(LONG level, LONG plotValue = 50) { readings.push_back({1, level, 0, plotValue}); }
};

// A two-bar meter whose samples the test sets, filled from the RAS meter's settings.
class FixedDualMeter : public ScriptedMeter<DualGraphMeter> {
public:
    FixedDualMeter() : ScriptedMeter<DualGraphMeter>(10000) { CopyConnectionSettings(this, RasGroup); }
    void Queue(LONG transmit, LONG receive, LONG plotValue = 50) {
        readings.push_back({1, transmit, receive, plotValue});
    }
    void QueueNoData() { readings.push_back({0, 0, 0, 0}); }
};

}  // namespace program_test
