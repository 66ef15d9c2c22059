#pragma once

// The process's memory mappings as /proc/self/maps lists them, read into storage made beforehand,
// so that taking a snapshot neither allocates nor maps anything itself. Two snapshots around a
// piece of code show whether it mapped memory: any line of the later one missing from the earlier
// one is a mapping that appeared (or grew) in between.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

class MemoryMaps {
public:
    MemoryMaps() : text_(CAPACITY) {}

    // Reads the current mappings; false when they could not be read whole.
    bool Take() {
        length_ = 0;
        const int file = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (file < 0) return false;
        bool whole = false;
        for (;;) {
            if (length_ == text_.size()) break;  // more mappings than the storage holds
            const ssize_t got = read(file, text_.data() + length_, text_.size() - length_);
            if (got < 0) break;
            if (got == 0) {
                whole = true;
                break;
            }
            length_ += static_cast<std::size_t>(got);
        }
        close(file);
        return whole;
    }

    // The lines of this snapshot that the earlier one does not hold, one per line.
    std::string LinesMissingFrom(const MemoryMaps& earlier) const {
        const std::vector<std::string> before = earlier.Lines();
        std::string added;
        for (const std::string& line : Lines()) {
            bool known = false;
            for (const std::string& old : before) known = known || old == line;
            if (!known) added += line + "\n";
        }
        return added;
    }

private:
    static constexpr std::size_t CAPACITY = 4 << 20;

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream stream(std::string(text_.data(), length_));
        for (std::string line; std::getline(stream, line);) lines.push_back(line);
        return lines;
    }

    std::vector<char> text_;
    std::size_t length_ = 0;
};
