#pragma once
// When what the program read of a document still answers for it.
//
// A record (an element's members, the document's url, title and readyState) holds for the
// moment it was read: the round of notifications then delivered, the write stamp it reflects
// and the document's epoch. It stays current while
//   - no round of notifications that tells of the document has been delivered since (the
//     user's typing is one: the user may have typed meanwhile),
//   - the page has not been seen changing things on its own (a write's answer shows it, a
//     dialog box opens or closes, a call times out, the page crashes): that bumps the epoch,
//   - no write the record does not reflect touched the element (or, for a radio button, its
//     group).
// Notifications of a change or a focus move bring the records of the elements they concern:
// taken in when the message arrives, they answer for the round that delivers them, unless the
// page was seen reacting on its own in between.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace platform::chromium {

// The moment a record holds for.
struct Moment {
    std::uint64_t generation = 0;  // the round of notifications delivered
    std::uint64_t writes = 0;      // the write stamp it reflects
    std::uint64_t epoch = 0;       // the document's epoch
};

class RecordCurrency {
public:
    using Json = nlohmann::json;

    // --- rounds: the round of notifications that last told of the document
    std::uint64_t generation() const { return m_generation; }
    // A round that tells of the document begins: the records that came with its
    // notifications answer for it, unless the page reacted on its own since they arrived.
    // Answers the document's members they brought, if any.
    const Json* delivering(std::uint64_t generation);

    // --- epochs
    std::uint64_t epoch() const { return m_epoch; }
    void pageReacted() { ++m_epoch; }

    // --- write stamps: writes are numbered from 1 in the order they are sent
    std::uint64_t writesSent() const { return m_sent; }
    std::uint64_t nextStamp() const { return m_sent + 1; }
    std::uint64_t wrote() { return ++m_sent; }
    std::uint64_t answeredWrites() const { return m_answered; }
    void answered(std::uint64_t stamp) { m_answered = std::max(m_answered, stamp); }
    bool allAnswered() const { return m_answered >= m_sent; }

    // Write `stamp` touched element `id` (and, ticking a radio button, its group `name`).
    void touch(int id, std::uint64_t stamp) { m_touched[id] = stamp; }
    void touchRadioGroup(const std::string& name, std::uint64_t stamp) { m_touchedGroups[name] = stamp; }
    std::uint64_t touchedAt(int id) const;
    std::uint64_t radioGroupTouchedAt(const std::string& name) const;

    // The moment a read starting now holds for.
    Moment now() const { return {m_generation, m_sent, m_epoch}; }
    // Whether a record of the document as a whole (its members) read at `at` answers now.
    bool isCurrent(const Moment& at) const { return at.generation == m_generation && at.epoch == m_epoch; }
    // Whether the record of element `id` read at `at` answers now; `radioGroup`: the name of a
    // radio button's group, "" for any other element.
    bool isCurrent(const Moment& at, int id, const std::string& radioGroup) const;
    // Whether a write later than `stamp` touched element `id` (or its radio group): what
    // write `stamp` brought back of it is out of date.
    bool superseded(int id, const std::string& radioGroup, std::uint64_t stamp) const;

    // --- records brought by notifications: {recs: [records], act: active id, doc: members}
    void takeNotified(const Json& payload);
    // The record of element `id` a notification brought for the current round, or nullptr;
    // `writes` answers the write stamp it reflects.
    const Json* notifiedRecord(int id, std::uint64_t& writes) const;
    // The active element's record (null: none is active) a notification brought for the
    // current round, or nullptr.
    const Json* notifiedActive(std::uint64_t& writes) const;

private:
    struct Notified {
        Notified() = default;
        explicit Notified(std::uint64_t arrivedEpoch) : epoch(arrivedEpoch) {}
        struct Record {
            Json record;
            std::uint64_t writes = 0;  // the write stamp answered when it arrived
        };
        std::unordered_map<int, Record> records;
        int active = -1;
        bool haveActive = false;
        Json doc;
        std::uint64_t epoch = 0;  // when they arrived
        std::uint64_t generation = 0;
    };
    bool notifiedCurrent() const { return m_notified.generation == m_generation && m_notified.epoch == m_epoch; }

    std::uint64_t m_generation = 0;
    std::uint64_t m_epoch = 0;
    std::uint64_t m_sent = 0;
    std::uint64_t m_answered = 0;
    std::unordered_map<int, std::uint64_t> m_touched;
    std::unordered_map<std::string, std::uint64_t> m_touchedGroups;
    std::optional<Notified> m_incoming;  // arrived, not yet delivered
    Notified m_notified;                 // current for its generation
};

}  // namespace platform::chromium
