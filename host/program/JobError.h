// A failure of the program that ends the command with a message for the user.
#pragma once

#include <stdexcept>
#include <string>

// Exit status of the program: 0 on success.
enum class ExitStatus : int {
    success = 0,
    failed = 1,     // an input, output or module failure
    usageError = 2, // the command line itself is wrong
};

class JobError : public std::runtime_error {
public:
    explicit JobError(const std::string& message, ExitStatus status = ExitStatus::failed)
        : std::runtime_error(message), status_(status) {}

    ExitStatus Status() const { return status_; }

private:
    ExitStatus status_;
};

// The command line is wrong: unknown options, missing or malformed values.
class UsageError : public JobError {
public:
    explicit UsageError(const std::string& message) : JobError(message, ExitStatus::usageError) {}
};
