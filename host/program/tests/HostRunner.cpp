#include "host/program/tests/HostRunner.h"

#include <iterator>
#include <stdexcept>
#include <string>

#include <windows.h>

#include "host/program/TextEncoding.h"

namespace {

// How long one run of krfhost.exe may take before it is given up.
constexpr DWORD hostPatience = 45000;

// Quotes one argument for CommandLineToArgvW.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// A file for one of krfhost's streams, inherited by it and read back through the same handle. The
// system deletes it when the last handle closes: the child's copy can outlive the moment its
// process handle is signalled, so a removal by name right after the wait may find it still open.
HANDLE StreamFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string ReadBack(HANDLE file) {
    std::string text;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return text;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

} // namespace

std::filesystem::path BuiltProgramsFolder() {
    wchar_t name[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, name, DWORD(std::size(name)));
    return std::filesystem::path(std::wstring(name, length)).parent_path();
}

namespace {

// krfhost.exe with the arguments, and `input` as its standard input when it is given.
HostOutcome RunKrfhostWith(const std::vector<std::string>& arguments, const std::string* input) {
    const std::filesystem::path program = BuiltProgramsFolder() / L"krfhost.exe";
    std::wstring commandLine = Quoted(program.wstring());
    for (const std::string& argument : arguments) {
        commandLine += L" " + Quoted(WideFromUtf8(argument));
    }

    static int serial = 0;
    const std::filesystem::path streams =
        std::filesystem::temp_directory_path() /
        (L"krfhost-run-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(serial++));
    HANDLE out = StreamFile(streams.wstring() + L".out");
    HANDLE err = StreamFile(streams.wstring() + L".err");
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot create the files for krfhost's output");
    }
    HANDLE in = INVALID_HANDLE_VALUE;
    if (input != nullptr) {
        in = StreamFile(streams.wstring() + L".in");
        DWORD put = 0;
        if (in == INVALID_HANDLE_VALUE ||
            !WriteFile(in, input->data(), DWORD(input->size()), &put, nullptr) ||
            put != input->size() || SetFilePointer(in, 0, nullptr, FILE_BEGIN) != 0) {
            throw std::runtime_error("cannot write krfhost's input");
        }
    }

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input != nullptr ? in : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    if (!started) {
        CloseHandle(out);
        CloseHandle(err);
        throw std::runtime_error("cannot start krfhost.exe");
    }
    // A run that never ends is stopped well inside the limit of a test, and the test fails with
    // what it printed so far rather than being killed with nothing to show.
    if (WaitForSingleObject(process.hProcess, hostPatience) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        const std::string printed = "; out: " + ReadBack(out) + "; err: " + ReadBack(err);
        CloseHandle(out);
        CloseHandle(err);
        if (in != INVALID_HANDLE_VALUE) {
            CloseHandle(in);
        }
        throw std::runtime_error("krfhost.exe did not end within " +
                                 std::to_string(hostPatience / 1000) + " s" + printed);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    HostOutcome outcome;
    outcome.exitCode = int(exitCode);
    outcome.out = ReadBack(out);
    outcome.err = ReadBack(err);
    CloseHandle(out);
    CloseHandle(err);
    if (in != INVALID_HANDLE_VALUE) {
        CloseHandle(in);
    }
    return outcome;
}

} // namespace

HostOutcome RunKrfhost(const std::vector<std::string>& arguments) {
    return RunKrfhostWith(arguments, nullptr);
}

HostOutcome RunKrfhostWithInput(const std::vector<std::string>& arguments,
                                const std::string& input) {
    return RunKrfhostWith(arguments, &input);
}
