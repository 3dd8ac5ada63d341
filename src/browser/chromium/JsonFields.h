#pragma once
// Reading the fields of what the browser sent, whatever its shape: a field that is missing, or
// not of the type asked for, reads as the fallback (or an empty object), never as a failure.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::chromium::fields {

using Json = nlohmann::json;

// The object field `key` of `object`; an empty object when there is none.
inline const Json& Object(const Json& object, const char* key)
{
    static const Json empty = Json::object();
    if (!object.is_object())
        return empty;
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : empty;
}

inline std::string Text(const Json& object, const char* key, const std::string& fallback = std::string())
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

inline int Int(const Json& object, const char* key, int fallback = 0)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return fallback;
    const auto value = it->get<std::int64_t>();
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int>(value) : fallback;
}

inline bool Bool(const Json& object, const char* key, bool fallback = false)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// JSON text with the escape of a lone surrogate (half a character, which a page can put in a
// field's value, a label or a title) taken as U+FFFD, as the browser takes it when it reads
// text; escapes of whole characters and every other text are kept. The parser refuses such an
// escape, and one field would otherwise make the whole message unreadable.
std::string WithoutLoneSurrogates(std::string_view text);

// The value of JSON text the browser or the page's hook wrote; discarded when it is no JSON.
inline Json Parse(const std::string& text)
{
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() && text.find("\\u") != std::string::npos)
        value = Json::parse(WithoutLoneSurrogates(text), nullptr, false);
    return value;
}

}  // namespace platform::chromium::fields
