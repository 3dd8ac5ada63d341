#include "chromium/RecordCurrency.h"

#include <utility>

namespace platform::chromium {

const nlohmann::json* RecordCurrency::delivering(std::uint64_t generation)
{
    m_generation = generation;
    // The waiting batch is taken out even when its epoch is stale, so it can't surface in a later
    // round.
    auto incoming = std::exchange(m_incoming, std::nullopt);
    if (!incoming || incoming->epoch != m_epoch)
        return nullptr;
    m_notified = std::move(*incoming);
    m_notified.generation = generation;
    // The pointer leads into m_notified, whose contents the next delivered batch replaces.
    return m_notified.doc.is_null() ? nullptr : &m_notified.doc;
}

std::uint64_t RecordCurrency::touchedAt(int id) const
{
    const auto it = m_touched.find(id);
    // Stamps start at 1, so 0 means never touched and passes every comparison.
    return it == m_touched.end() ? 0 : it->second;
}

std::uint64_t RecordCurrency::radioGroupTouchedAt(const std::string& name) const
{
    const auto it = m_touchedGroups.find(name);
    return it == m_touchedGroups.end() ? 0 : it->second;
}

bool RecordCurrency::isCurrent(const Moment& at, int id, const std::string& radioGroup) const
{
    // If write 5 touched the element, a record reflecting writes up to 4 is out of date, while one
    // read at 5 still holds.
    return isCurrent(at) && at.writes >= touchedAt(id) &&
           !(!radioGroup.empty() && at.writes < radioGroupTouchedAt(radioGroup));
}

bool RecordCurrency::superseded(int id, const std::string& radioGroup, std::uint64_t stamp) const
{
    return touchedAt(id) > stamp || (!radioGroup.empty() && radioGroupTouchedAt(radioGroup) > stamp);
}

void RecordCurrency::takeNotified(const Json& payload)
{
    if (!payload.is_object())
        return;
    const auto records = payload.find("recs");
    if (records == payload.end() || !records->is_array())
        return;
    // What arrived before the page was seen running scripts on its own is out of date.
    if (!m_incoming || m_incoming->epoch != m_epoch)
        m_incoming.emplace(m_epoch);
    // The latest word on each element counts.
    for (const auto& record : *records)
        if (record.is_array() && !record.empty() && record[0].is_number_integer())
            m_incoming->records[record[0].get<int>()] = {record, m_answered};
    if (const auto active = payload.find("act"); active != payload.end() && active->is_number_integer()) {
        m_incoming->active = active->get<int>();
        m_incoming->haveActive = true;
    }
    // A notification that leaves the document's members out (a focus move) leaves them to be
    // read when they are wanted: members told before it may be out of date by then.
    const auto doc = payload.find("doc");
    m_incoming->doc = doc != payload.end() ? *doc : Json();
}

const nlohmann::json* RecordCurrency::notifiedRecord(int id, std::uint64_t& writes) const
{
    if (!notifiedCurrent())
        return nullptr;
    const auto it = m_notified.records.find(id);
    if (it == m_notified.records.end())
        return nullptr;
    writes = it->second.writes;
    return &it->second.record;
}

const nlohmann::json* RecordCurrency::notifiedActive(std::uint64_t& writes) const
{
    static const Json none;
    if (!notifiedCurrent() || !m_notified.haveActive)
        return nullptr;
    if (m_notified.active < 0) {
        // No element is active, so there is no record to take a stamp from.
        writes = m_answered;
        return &none;
    }
    return notifiedRecord(m_notified.active, writes);
}

}  // namespace platform::chromium
