// Outputs written beside their names and committed together: all of them or none, whichever
// commit fails, with the files they would have replaced back as they were and nothing of the
// attempt left beside them.
#include "host/program/FileAccess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "host/program/JobError.h"

namespace {

class Folder {
public:
    Folder() {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                (L"krfhost-pending-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(serial++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Each entry's name with its bytes, or "/" for a folder.
    std::map<std::string, std::string> Contents() const {
        std::map<std::string, std::string> contents;
        for (const auto& item : std::filesystem::directory_iterator(path_)) {
            std::ifstream in(item.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            contents[item.path().filename().string()] = item.is_directory() ? "/" : bytes.str();
        }
        return contents;
    }

private:
    std::filesystem::path path_;
};

void Put(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::span<const uint8_t> Bytes(const std::string& text) {
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// An image, its recorded action and its times, as a run writes them.
const std::vector<std::string> outputNames = {"out.png", "act.json", "times.json"};

// What stands in an output's way by the time of the commit.
enum class Block {
    none,
    folder,    // a folder was made under its name
    otherCase, // a file was made under its name in capitals
};

struct CommitCase {
    const char* name;
    std::vector<int> earlier; // the outputs whose names hold a file before the commit
    int blocked;              // the output that is blocked, or -1
    Block block;
};

const CommitCase commitCases[] = {
    {"all written, the last replacing an earlier file", {2}, -1, Block::none},
    {"all written, each replacing an earlier file", {0, 1, 2}, -1, Block::none},
    {"the first fails: nothing is touched", {1, 2}, 0, Block::folder},
    {"the middle fails: the file the first replaced comes back", {0}, 1, Block::folder},
    {"the last fails: a new file goes, a replaced one comes back", {1}, 2, Block::folder},
    {"the last fails after two replaced files", {0, 1}, 2, Block::folder},
    {"a file in capitals made beside the last: nothing is touched", {0}, 2, Block::otherCase},
    {"a file in capitals made beside the first: it stays", {1}, 0, Block::otherCase},
};

std::string Capitals(std::string name) {
    for (char& letter : name) {
        letter = char(std::toupper(uint8_t(letter)));
    }
    return name;
}

TEST(KrfhostPendingFile, OutputsCommittedTogetherAreAllWrittenOrNone) {
    for (const CommitCase& c : commitCases) {
        Folder folder;
        for (const int index : c.earlier) {
            Put(folder / outputNames[index], "earlier " + outputNames[index]);
        }
        std::map<std::string, std::string> expected = folder.Contents();

        std::vector<std::unique_ptr<PendingFile>> files;
        std::vector<PendingFile*> outputs;
        for (const std::string& name : outputNames) {
            files.push_back(std::make_unique<PendingFile>(folder / name, name));
            files.back()->Open();
        }
        for (size_t index = 0; index < files.size(); ++index) {
            files[index]->Write(Bytes("new " + outputNames[index]));
            outputs.push_back(files[index].get());
        }
        if (c.block == Block::folder) {
            std::filesystem::create_directory(folder / outputNames[c.blocked]);
            expected[outputNames[c.blocked]] = "/";
        } else if (c.block == Block::otherCase) {
            const std::string other = Capitals(outputNames[c.blocked]);
            Put(folder / other, "another run's " + other);
            expected[other] = "another run's " + other;
        } else {
            for (const std::string& name : outputNames) {
                expected[name] = "new " + name;
            }
        }

        std::string failure;
        try {
            CommitTogether(outputs);
        } catch (const JobError& error) {
            failure = error.what();
        }
        files.clear(); // closes what is left open, as the end of a run does
        if (c.blocked >= 0) {
            EXPECT_EQ(failure.rfind("cannot write " + outputNames[c.blocked] + ": ", 0), 0u)
                << c.name << ": " << failure;
        } else {
            EXPECT_EQ(failure, "") << c.name;
        }
        EXPECT_EQ(folder.Contents(), expected) << c.name;
    }
}

// The temporary file beside the output has a name of its own that fits beside any final name,
// up to the longest a folder entry can have.
TEST(KrfhostPendingFile, ANameOfTheLongestLengthIsWritten) {
    Folder folder;
    const std::string name = std::string(251, 'n') + ".png";
    {
        PendingFile file(folder / name, name);
        file.Write(Bytes("whole"));
        file.Commit();
    }
    EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{{name, "whole"}}));
}

} // namespace
