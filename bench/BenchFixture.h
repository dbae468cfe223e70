// A benchmark's fixture, made on its first use and ended by the benchmark's main before it
// returns, while Qt's globals still stand: a static fixture would be ended after them, and one
// never ended leaves its temporary folder (the book files, the program's data folder) behind.
// Its temporary folders, book files and the servers it started go with it.
#pragma once

#include <memory>

namespace kv::bench {

template <class T> class TFixture {
public:
    T& operator()() {
        if (!Made) Made = std::make_unique<T>();
        return *Made;
    }
    // Ends the fixture; main calls it last, after the run.
    void End() { Made.reset(); }

private:
    std::unique_ptr<T> Made;
};

} // namespace kv::bench
