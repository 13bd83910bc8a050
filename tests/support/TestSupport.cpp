/*
 * Implements the shared test helpers: per-test temporary directories, scoped changes of the
 * environment and of the global FormatSettings, artifact and fixture paths, whole-file byte I/O
 * and a bounded wait. Every root directory comes from an environment variable, or from a
 * compiled-in default when that variable is unset or empty. The scoped classes save the old value
 * in their constructor and put it back in their destructor, so nested scopes of the same variable
 * must end in reverse order.
 */
#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

namespace {
// An empty value counts as unset, so `VAR=` still selects the default.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}
}  // namespace

TempDir::TempDir() {
    std::string root = EnvOr("KOV_TEST_ROOT", KOV_TEST_ROOT_DIR);
    fs::create_directories(root);
    // mkdtemp rewrites the trailing six X's in place, which is why the buffer itself becomes FPath
    // on success.
    std::string pattern = root + "/t-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory in " + root);
    FPath = pattern;
}

TempDir::~TempDir() {
    // Every filesystem call here takes the error_code, so cleanup never throws from the
    // destructor; an iteration error just stops the permission pass.
    std::error_code ec;
    // Give back write permission first, so directories a test made read-only go too.
    for (auto it = fs::recursive_directory_iterator(FPath, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // The root is reopened last, after its contents, and remove_all then takes the whole tree.
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FPath, ec);
}

// Whether the variable existed is kept apart from its text, so an absent variable is unset again
// rather than restored as empty.
ScopedEnv::ScopedEnv(const char* name, const char* value) : FName(name) {
    if (const char* old = std::getenv(name)) {
        FHadOld = true;
        FOld = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (FHadOld)
        setenv(FName.c_str(), FOld.c_str(), 1);
    else
        unsetenv(FName.c_str());
}

// FOld copies the current global before it is overwritten, which is what the destructor writes
// back.
ScopedFormatSettings::ScopedFormatSettings(const TFormatSettings& settings) : FOld(FormatSettings) {
    FormatSettings = settings;
}

ScopedFormatSettings::~ScopedFormatSettings() { FormatSettings = FOld; }

TFormatSettings DotSettings() { return DefaultFormatSettings(); }

TFormatSettings CommaSettings() {
    // Starting from the defaults keeps every field not set below equal to DotSettings.
    TFormatSettings fs = DefaultFormatSettings();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.ListSeparator = ';';
    fs.DateSeparator = '.';
    fs.ShortDateFormat = "dd.MM.yyyy";
    fs.ShortTimeFormat = "hh:mm";
    fs.LongTimeFormat = "hh:mm:ss";
    fs.CurrencyString = "\xE2\x82\xAC";  // euro sign
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    return fs;
}

std::string ArtifactPath(const std::string& name) {
    std::string dir = EnvOr("KOV_ARTIFACTS", KOV_ARTIFACTS_DIR);
    // The artifact directory is created on each call; fixture paths are only joined, never
    // created.
    fs::create_directories(dir);
    return dir + "/" + name;
}

std::string FixturePath(const std::string& name) {
    return EnvOr("KOV_FIXTURES", KOV_FIXTURES_DIR) + "/" + name;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    // trunc makes a shorter write replace a longer file completely.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // Streaming rdbuf copies every byte, zero bytes included, since the file is opened in binary
    // mode.
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> DirectoryEntries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    // On an error the iterator starts at its end, so an unreadable folder gives an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Eventually(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // Busy-polls without sleeping, so the condition is tested as often as the scheduler allows
        // until the ten seconds pass.
        std::this_thread::yield();
    }
    return true;
}

}  // namespace testsupport
