// The manifest that brings version 6 of the common controls to the module's dialogs.
#include "resources/tests/ModuleResources.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Attributes = std::map<std::string, std::string>;

// A missing manifest becomes an empty string, so the tests must check the length before they cut
// off the two-byte mark: substr(2) throws on an empty string.
std::string ManifestBytes() {
    return moduleresources::ResourceBytes(RT_MANIFEST, MAKEINTRESOURCEA(2)).value_or("");
}

// The manifest's characters are all ASCII; nothing when the bytes are not UTF-16 of ASCII.
std::optional<std::string> AsciiFromUtf16(const std::string& bytes) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        // The low byte comes first, so '<' is 3C 00. The byte order mark has to be removed
        // beforehand, as its second byte, FE, is not zero and would make the whole text fail.
        if (bytes[i + 1] != 0 || low >= 0x80) {
            return std::nullopt;
        }
        text += static_cast<char>(low);
    }
    return text;
}

// The attributes of every element with this name, in document order.
std::vector<Attributes> Elements(const std::string& xml, const std::string& name) {
    std::vector<Attributes> found;
    // The trailing space keeps a name from matching a longer one: "<assembly " does not find
    // "<assemblyIdentity ". An element whose name is not followed by a space is passed over.
    const std::string opening = "<" + name + " ";
    for (size_t at = xml.find(opening); at != std::string::npos; at = xml.find(opening, at + 1)) {
        const size_t end = xml.find('>', at);
        Attributes attributes;
        size_t cursor = at + opening.size();
        while (true) {
            const size_t equals = xml.find("=\"", cursor);
            // An equals sign beyond the closing bracket belongs to a later element, so this
            // element's attributes are complete.
            if (equals == std::string::npos || equals > end) {
                break;
            }
            const size_t close = xml.find('"', equals + 2);
            // The name runs from the last white space before the equals sign. In type="win32" that
            // gives the key type, and the text between the two quotes gives win32.
            const size_t nameStart = xml.find_last_of(" \t\r\n", equals) + 1;
            attributes[xml.substr(nameStart, equals - nameStart)] =
                xml.substr(equals + 2, close - equals - 2);
            // Resuming after the closing quote keeps the value itself out of the search for the
            // next attribute.
            cursor = close + 1;
        }
        found.push_back(attributes);
    }
    return found;
}

TEST(Manifest, IsUtf16LittleEndianWithByteOrderMark) {
    const std::string bytes = ManifestBytes();
    ASSERT_GE(bytes.size(), 2u) << "no manifest 2 in US English";
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const auto text = AsciiFromUtf16(bytes.substr(2));
    ASSERT_TRUE(text) << "not UTF-16 LE text";
    // Adding 1 takes in the bracket. Without any bracket, npos + 1 wraps to 0 and the empty result
    // fails the comparison.
    EXPECT_EQ(text->substr(0, text->find('>') + 1),
              "<?xml version=\"1.0\" encoding=\"UCS-2\" standalone=\"yes\"?>");
}

TEST(Manifest, NamesTheAssemblyAndTheCommonControlsDependency) {
    const std::string bytes = ManifestBytes();
    ASSERT_GE(bytes.size(), 2u);
    const auto text = AsciiFromUtf16(bytes.substr(2));
    ASSERT_TRUE(text);
    const auto identities = Elements(*text, "assemblyIdentity");
    ASSERT_EQ(identities.size(), 2u);
    // Attributes are compared as maps, so their order in the file does not matter, but a missing
    // or additional one fails.
    EXPECT_EQ(identities[0], (Attributes{{"name", "Korvane.Tessary"},
                                         {"version", "1.0.0.0"},
                                         {"processorArchitecture", "X86"},
                                         {"type", "win32"}}));
    EXPECT_NE(text->find("<description>Korvane Tessary</description>"), std::string::npos);
    // The dependency's identity sits inside the dependency, after the module's own.
    const size_t dependency = text->find("<dependency>");
    ASSERT_NE(dependency, std::string::npos);
    EXPECT_GT(text->find("<assemblyIdentity ", dependency), dependency);
    // This also catches a dependency without an identity: find then returns npos, which passes the
    // line above but is less than nothing.
    EXPECT_LT(text->find("<assemblyIdentity ", dependency), text->find("</dependency>"));
    EXPECT_EQ(identities[1], (Attributes{{"name", "Microsoft.Windows.Common-Controls"},
                                         {"version", "6.0.0.0"},
                                         {"processorArchitecture", "X86"},
                                         {"type", "win32"},
                                         {"language", "*"},
                                         {"publicKeyToken", "6595b64144ccf1df"}}));
}

TEST(Manifest, ActivationContextRedirectsToTheCommonControls) {
    const std::string path = moduleresources::ModulePath();
    ACTCTXA context{};
    context.cbSize = sizeof context;
    // The flag makes the system read lpResourceName. The path string must outlive the call below,
    // since lpSource points into it.
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEA(2);
    const HANDLE handle = CreateActCtxA(&context);
    // CreateActCtxA reports failure with INVALID_HANDLE_VALUE, not with null.
    ASSERT_NE(handle, INVALID_HANDLE_VALUE)
        << "the system rejects the manifest: " << GetLastError();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(handle, &cookie));
    // Only a resolved dependency on the common controls assembly redirects its library.
    ACTCTX_SECTION_KEYED_DATA found{};
    found.cbSize = sizeof found;
    // The search looks in the context active on this thread, hence the activation first. EXPECT
    // rather than ASSERT lets a failure still reach the two cleanup calls, which deactivate the
    // context before releasing it.
    EXPECT_TRUE(FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         "comctl32.dll", &found));
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(handle);
}

} // namespace
