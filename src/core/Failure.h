#pragma once
// The one failure type of the program: a number and a description, in the manner of
// the classic runtime errors ("5 Invalid procedure call or argument"). Failures of the
// system or of a library are turned into one of these where they enter the program.

#include <cstdint>
#include <exception>
#include <string>

class Failure : public std::exception {
public:
    // The numbers the program raises itself.
    enum Number : std::int32_t {
        InvalidCall = 5,             // "Invalid procedure call or argument"
        Overflow = 6,                // "Overflow"
        SubscriptOutOfRange = 9,     // "Subscript out of range"
        TypeMismatch = 13,           // "Type mismatch"
        FileNotFound = 53,           // "File not found"
        PermissionDenied = 70,       // "Permission denied"
        PathFileAccess = 75,         // "Path/File access error"
        ObjectNotSet = 91,           // "Object variable or With block variable not set"
        InvalidPropertyValue = 380,  // "Invalid property value"
        ObjectRequired = 424,        // "Object required"
        NotSupported = 438,          // "Object doesn't support this property or method"
        Automation = 440,            // "Automation error"
        // The page, frame, window or browser a call was made to has gone away (closed,
        // navigated, removed by its page). No fault of the program's or the user's: those
        // who report failures leave it unsaid.
        Disconnected = -2147417848,  // "The object invoked has disconnected from its clients"
    };

    Failure(std::int32_t number, std::string description)
        : m_number(number), m_description(std::move(description)) {}

    // A failure with the standard description of its number.
    explicit Failure(std::int32_t number) : Failure(number, StandardDescription(number)) {}

    std::int32_t number() const noexcept { return m_number; }
    const std::string& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

    static std::string StandardDescription(std::int32_t number);

private:
    std::int32_t m_number;
    std::string m_description;
};
