#pragma once
// Failures are exceptions that carry a message (Windows-1252 text, as the user sees it).
#include <stdexcept>
#include <string>

// The server did not confirm an upload: the one failure that ends an export run with a log line.
class EProcessamentoException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not an integer ("'%s' is not a valid integer value").
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The run's stop flag was raised: the worker takes no further step.
class EAbortado : public std::runtime_error {
public:
    EAbortado() : std::runtime_error("Operation aborted") {}
};
