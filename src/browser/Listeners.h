#pragma once
// The sinks listening to one object, for every object model. A Subscription cancels its entry
// (also after the list has gone); delivery skips entries cancelled meanwhile (a handler may end
// another listener's subscription, or its own).

#include <memory>
#include <vector>

#include "Browser.h"

namespace platform {

template <class Sink>
class Listeners {
public:
    Listeners() : m_entries(std::make_shared<std::vector<std::shared_ptr<Entry>>>()) {}

    Subscription add(Sink& sink)
    {
        auto entry = std::make_shared<Entry>(Entry{&sink, true});
        m_entries->push_back(entry);
        std::weak_ptr<std::vector<std::shared_ptr<Entry>>> list = m_entries;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([list, weakEntry] {
            auto e = weakEntry.lock();
            if (!e)
                return;
            e->active = false;
            if (auto entries = list.lock())
                std::erase(*entries, e);
        });
    }

    bool empty() const { return m_entries->empty(); }
    std::size_t size() const { return m_entries->size(); }

    // Calls f(sink) for every sink still listening, in the order they began to listen.
    template <class F>
    void each(F&& f) const
    {
        const auto snapshot = *m_entries;
        for (const auto& entry : snapshot)
            if (entry->active)
                f(*entry->sink);
    }

private:
    struct Entry {
        Sink* sink;
        bool active;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> m_entries;
};

}  // namespace platform
