#pragma once
// How many documents and elements of one object model are alive: what the program (or anyone
// else) still holds of the pages, for the tests that show it keeps nothing of a page that has
// gone. Each object model keeps one tally for all its objects; each object counts itself there
// for as long as it lives.

#include <cstddef>
#include <memory>

namespace platform {

struct LiveObjects {
    std::size_t documents = 0;
    std::size_t elements = 0;

    bool operator==(const LiveObjects&) const = default;
};

using LiveTally = std::shared_ptr<LiveObjects>;

// One object counted under `member` of its model's tally while it lives (a copy counts anew).
template <std::size_t LiveObjects::*member>
class LiveMark {
public:
    explicit LiveMark(LiveTally tally) : m_tally(std::move(tally)) { ++((*m_tally).*member); }
    LiveMark(const LiveMark& other) : LiveMark(other.m_tally) {}
    LiveMark& operator=(const LiveMark&) = delete;
    ~LiveMark() { --((*m_tally).*member); }

private:
    LiveTally m_tally;
};

using LiveDocumentMark = LiveMark<&LiveObjects::documents>;
using LiveElementMark = LiveMark<&LiveObjects::elements>;

}  // namespace platform
