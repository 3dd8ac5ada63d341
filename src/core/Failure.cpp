/*
 * Maps a failure number to its standard text, which the constructor that takes only a number uses
 * as the description.
 */
#include "Failure.h"

std::string Failure::StandardDescription(std::int32_t number)
{
    switch (number) {
    case InvalidCall: return "Invalid procedure call or argument";
    case Overflow: return "Overflow";
    case SubscriptOutOfRange: return "Subscript out of range";
    case TypeMismatch: return "Type mismatch";
    case FileNotFound: return "File not found";
    case PermissionDenied: return "Permission denied";
    case PathFileAccess: return "Path/File access error";
    case ObjectNotSet: return "Object variable or With block variable not set";
    case InvalidPropertyValue: return "Invalid property value";
    case ObjectRequired: return "Object required";
    case NotSupported: return "Object doesn't support this property or method";
    case Automation: return "Automation error";
    case Disconnected: return "The object invoked has disconnected from its clients";
    // Covers numbers outside the list, so that a Failure built from such a number alone still has
    // a text for what() to return.
    default: return "Application-defined or object-defined error";
    }
}
