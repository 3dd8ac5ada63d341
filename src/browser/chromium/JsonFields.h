#pragma once
// Reading the fields of what the browser sent, whatever its shape: a field that is missing, or
// not of the type asked for, reads as the fallback (or an empty object), never as a failure.

#include <cstdint>
#include <string>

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

}  // namespace platform::chromium::fields
