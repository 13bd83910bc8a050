/*
 * Keeps a registry-like tree of keys, each holding named text or integer values, in one INI-style
 * file in the user's config directory. Every operation builds a TStoreAccess, which locks a
 * process-wide mutex, loads the whole file into a TStore, and writes it back whole when the
 * operation changed something; nothing is kept between calls. A key is stored as its full path,
 * with the root's name first, and names compare without regard to case. TRegistry keeps a root and
 * an open key path and resolves relative names against the open key. TRegIniFile opens a key named
 * by its file name and treats sections as keys below it.
 */
#include "platform/runtime/Registry.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/runtime/Files.h"
#include "platform/runtime/Strings.h"

namespace {

// ---- The stored tree --------------------------------------------------------------------------

using TKeyPath = std::vector<String>; // the root's name, then the key names down from it

enum class TValueKind { Text, Number };

// Only the field that Kind selects has meaning; Save writes Text for Text and Number for Number.
struct TStoredValue {
    String Name;
    TValueKind Kind = TValueKind::Text;
    String Text;
    Integer Number = 0;
};

// The store is a flat list, so a key finds its parent and children by comparing path prefixes.
struct TStoredKey {
    TKeyPath Path;
    std::vector<TStoredValue> Values;

    // Returns the first value whose name matches without regard to case. The pointer is into
    // Values, so any later push_back or erase on Values makes it invalid.
    TStoredValue* FindValue(const String& name) {
        for (TStoredValue& value : Values)
            if (AnsiSameText(value.Name, name)) return &value;
        return nullptr;
    }
};

// {"HKEY_CURRENT_USER","Software"} matches {"hkey_current_user","SOFTWARE"}, but not
// {"HKEY_CURRENT_USER"}, because the lengths differ.
bool SamePath(const TKeyPath& a, const TKeyPath& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!AnsiSameText(a[i], b[i])) return false;
    return true;
}

// True when `path` is `ancestor` or lies below it.
bool IsWithin(const TKeyPath& path, const TKeyPath& ancestor) {
    // This is a prefix test: {R,A,B} and {R,A} both lie within {R,A}, so Remove takes the key
    // itself as well as everything below it.
    if (path.size() < ancestor.size()) return false;
    for (std::size_t i = 0; i < ancestor.size(); ++i)
        if (!AnsiSameText(path[i], ancestor[i])) return false;
    return true;
}

// Joins the names with single backslashes and adds none at either end. It gives section headers
// that include the root name, and FCurrentPath without it.
String JoinPath(TKeyPath::const_iterator first, TKeyPath::const_iterator last) {
    String result;
    for (auto it = first; it != last; ++it) {
        if (it != first) result += '\\';
        result += *it;
    }
    return result;
}

// Control bytes would break a header line. A backslash can never occur here, because callers split
// on it first.
bool ValidKeyName(const String& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Splits a key path into names: a leading backslash makes it absolute, one trailing backslash
// is dropped, "" names no key below the start. Nothing for an invalid path.
std::optional<TKeyPath> SplitKeyPath(const String& key, bool& absolute) {
    // "\\Software\\App\\" gives absolute and {Software, App}. "\\" gives absolute and no names.
    // "A\\\\B" has an empty name between its two backslashes and gives nothing.
    String body = key;
    absolute = !body.empty() && body.front() == '\\';
    if (absolute) body.erase(0, 1);
    if (!body.empty() && body.back() == '\\') body.pop_back();
    TKeyPath names;
    if (body.empty()) return names;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = body.find('\\', start);
        String name = body.substr(start, end == String::npos ? String::npos : end - start);
        if (!ValidKeyName(name)) return std::nullopt;
        names.push_back(std::move(name));
        if (end == String::npos) break;
        start = end + 1;
    }
    return names;
}

// Only these two roots have names. Any other root gives "", which Resolve treats as a root that
// has no keys.
String RootName(HKEY root) {
    if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    return "";
}

// ---- The file ---------------------------------------------------------------------------------

String Quote(const String& s) {
    // A backslash or quote is escaped with a backslash, and a control byte becomes \xHH in upper
    // case, so the text stays on one line; bytes of 0x80 and above pass as they are. For example
    // a"b becomes "a\"b" and a tab becomes "\x09".
    static const char hex[] = "0123456789ABCDEF";
    String result = "\"";
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            result += '\\';
            result += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            result += "\\x";
            result += hex[c >> 4];
            result += hex[c & 0xF];
        } else {
            result += static_cast<char>(c);
        }
    }
    return result + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted text starting at line[pos]; leaves pos after the closing quote.
bool Unquote(const String& line, std::size_t& pos, String& out) {
    // This undoes Quote; any other escaped character stands for itself. It fails when the line
    // ends before the closing quote or when \x is not followed by two hex digits.
    if (pos >= line.size() || line[pos] != '"') return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size()) return false;
        c = line[pos];
        if (c == 'x') {
            if (pos + 2 >= line.size()) return false;
            int high = HexDigit(line[pos + 1]), low = HexDigit(line[pos + 2]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            pos += 2;
        } else {
            out += c;
        }
    }
    return false;
}

// A value line: "name"=str:"text" or "name"=int:123.
std::optional<TStoredValue> ParseValueLine(const String& line) {
    // The quoted name must be followed at once by "=str:" or "=int:". For text, nothing may follow
    // the closing quote. For numbers, from_chars must use up the whole rest of the line, so
    // "=int:-3" gives -3, while "=int:", "=int:+5" and "=int:12 " are rejected.
    TStoredValue value;
    std::size_t pos = 0;
    if (!Unquote(line, pos, value.Name)) return std::nullopt;
    String rest = line.substr(pos);
    if (rest.rfind("=str:", 0) == 0) {
        pos += 5;
        if (!Unquote(line, pos, value.Text) || pos != line.size()) return std::nullopt;
        value.Kind = TValueKind::Text;
        return value;
    }
    if (rest.rfind("=int:", 0) == 0) {
        const char* first = line.data() + pos + 5;
        const char* last = line.data() + line.size();
        auto [end, error] = std::from_chars(first, last, value.Number);
        if (error != std::errc() || end != last || first == last) return std::nullopt;
        value.Kind = TValueKind::Number;
        return value;
    }
    return std::nullopt;
}

// Keys stay in file order, and Ensure appends new keys at the end, so Save writes them in the
// order they were first seen or made.
class TStore {
public:
    std::vector<TStoredKey> Keys;

    TStoredKey* Find(const TKeyPath& path) {
        for (TStoredKey& key : Keys)
            if (SamePath(key.Path, path)) return &key;
        return nullptr;
    }
    // The roots always exist, entered in the file or not.
    bool Exists(const TKeyPath& path) { return path.size() == 1 || Find(path) != nullptr; }
    // The key, made with every key above it that is missing.
    TStoredKey& Ensure(const TKeyPath& path) {
        // This starts at length 1, so the root itself gets an entry too. Ensure({R,A,B}) on an
        // empty store appends {R}, then {R,A}, then {R,A,B}. The reference it returns points into
        // Keys and is only good until the next push_back.
        for (std::size_t length = 1; length < path.size(); ++length) {
            TKeyPath ancestor(path.begin(), path.begin() + length);
            if (Find(ancestor) == nullptr) Keys.push_back({ancestor, {}});
        }
        if (TStoredKey* key = Find(path)) return *key;
        Keys.push_back({path, {}});
        return Keys.back();
    }
    // Removes the key together with every key below it.
    void Remove(const TKeyPath& path) {
        Keys.erase(std::remove_if(Keys.begin(), Keys.end(),
                                  [&](const TStoredKey& key) { return IsWithin(key.Path, path); }),
                   Keys.end());
    }
    // Returns only direct children, sorted without regard to case; the stable sort keeps file
    // order among names that compare equal.
    std::vector<String> ChildNames(const TKeyPath& path) {
        std::vector<String> names;
        for (const TStoredKey& key : Keys)
            if (key.Path.size() == path.size() + 1 && IsWithin(key.Path, path))
                names.push_back(key.Path.back());
        std::stable_sort(names.begin(), names.end(),
                         [](const String& a, const String& b) { return AnsiCompareText(a, b) < 0; });
        return names;
    }

    // False when the file exists but cannot be read: it must not be overwritten then.
    bool Load(const String& fileName) {
        // A missing file gives an empty store and true, unless exists() itself reported an error.
        // A file that exists but cannot be opened or read gives false.
        Keys.clear();
        std::error_code error;
        if (!std::filesystem::exists(fileName, error)) return !error;
        std::ifstream in(fileName, std::ios::binary);
        if (!in) return false;
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return false;
        Parse(content);
        return true;
    }

    // Creates any missing directories, then writes the whole store; comments and lines that did
    // not parse in the loaded file are not written back.
    bool Save(const String& fileName) const {
        std::error_code error;
        const std::filesystem::path target(fileName);
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return false;
        // Parse skips this line on reading, because it is neither a header nor a value line.
        String content = "; Settings of KOV-571 Programmer\n";
        for (const TStoredKey& key : Keys) {
            content += "\n[" + JoinPath(key.Path.begin(), key.Path.end()) + "]\n";
            for (const TStoredValue& value : key.Values) {
                content += Quote(value.Name);
                if (value.Kind == TValueKind::Text)
                    content += "=str:" + Quote(value.Text);
                else
                    content += "=int:" + IntToStr(value.Number);
                content += '\n';
            }
        }
        // Written beside the file and renamed over it, so a failed write loses nothing.
        String temporary = fileName + ".XXXXXX";
        // mkstemp fills in the six X's within temporary, so the later rename and unlink use the
        // real name. Because the file sits in the same directory as the target, the rename stays
        // on one filesystem.
        int fd = mkstemp(temporary.data());
        if (fd < 0) return false;
        std::size_t written = 0;
        while (written < content.size()) {
            ssize_t n = ::write(fd, content.data() + written, content.size() - written);
            // A failed or empty write ends the loop; the short count then makes ok false.
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        bool ok = written == content.size();
        ok = ::close(fd) == 0 && ok;
        if (ok) ok = std::rename(temporary.c_str(), fileName.c_str()) == 0;
        if (!ok) ::unlink(temporary.c_str());
        return ok;
    }

private:
    // Splits the text at LF and drops one CR before each LF. Values that come before any usable
    // header, or after a header with an absolute, empty or invalid path, belong to no key and are
    // dropped.
    void Parse(const String& content) {
        TStoredKey* current = nullptr;
        std::size_t start = 0;
        while (start < content.size()) {
            std::size_t end = content.find('\n', start);
            if (end == String::npos) end = content.size();
            String line = content.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                current = nullptr;
                bool absolute;
                auto path = SplitKeyPath(line.substr(1, line.size() - 2), absolute);
                // Ensure also makes any missing keys above, so a lone "[R\A\B]" also gives keys R
                // and R\A.
                if (path && !absolute && !path->empty()) current = &Ensure(*path);
            } else if (!line.empty() && line.front() == '"' && current != nullptr) {
                // Of two values of one name the first counts.
                auto value = ParseValueLine(line);
                if (value && current->FindValue(value->Name) == nullptr) current->Values.push_back(*value);
            }
            // Anything else (comments, blank and damaged lines) is skipped.
        }
    }
};

// This lock only orders threads in this process; it does not stop other processes that change the
// file.
std::mutex gStoreLock;

// One access to the file: it stays locked against the other threads from loading to saving.
struct TStoreAccess {
    // Members are set up in declaration order, so the lock is taken before the file is loaded.
    // They are destroyed in reverse order, so the lock is released last.
    std::lock_guard<std::mutex> Guard{gStoreLock};
    String FileName = RegistryFileName();
    TStore Store;
    bool Loaded = Store.Load(FileName);

    // No save happens after a failed load, so a file that could not be read is never overwritten
    // with an empty store.
    bool Save() { return Loaded && Store.Save(FileName); }
};

// Adds the value, or replaces the one of the same name; the kind may change on the way. When
// canCreateKey is false the key must already exist, which a root always does.
void SetData(const TKeyPath& keyPath, bool canCreateKey, TStoredValue value) {
    TStoreAccess access;
    const String name = value.Name;
    if (keyPath.empty() || !access.Loaded || (!canCreateKey && !access.Store.Exists(keyPath)))
        throw ERegistryException("Failed to set data for '" + name + "'");
    TStoredKey& key = access.Store.Ensure(keyPath);
    if (TStoredValue* existing = key.FindValue(name)) {
        // Keeps the spelling already stored, so writing "count" over "Count" leaves the name
        // "Count".
        value.Name = existing->Name;
        *existing = std::move(value);
    } else {
        key.Values.push_back(std::move(value));
    }
    if (!access.Save()) throw ERegistryException("Failed to set data for '" + name + "'");
}

// Only reads and never saves. A failed load leaves the store empty, so the result is nothing.
std::optional<TStoredValue> GetData(const TKeyPath& keyPath, const String& name) {
    if (keyPath.empty()) return std::nullopt;
    TStoreAccess access;
    TStoredKey* key = access.Store.Find(keyPath);
    if (key == nullptr) return std::nullopt;
    if (TStoredValue* value = key->FindValue(name)) return *value;
    return std::nullopt;
}

TStoredValue TextValue(const String& name, const String& text) {
    TStoredValue value;
    value.Name = name;
    value.Kind = TValueKind::Text;
    value.Text = text;
    return value;
}

TStoredValue NumberValue(const String& name, Integer number) {
    TStoredValue value;
    value.Name = name;
    value.Kind = TValueKind::Number;
    value.Number = number;
    return value;
}

String ValueText(const TStoredValue& value) {
    return value.Kind == TValueKind::Text ? value.Text : IntToStr(value.Number);
}

} // namespace

// The file name is added to GetUserConfigDir() directly, with no separator between them.
String RegistryFileName() { return GetUserConfigDir() + "registry.ini"; }

// ---- TRegistry --------------------------------------------------------------------------------

TRegistry::TRegistry() : FRootKey(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry() { CloseKey(); }

// The open path begins with the old root's name, so changing the root closes the open key.
void TRegistry::SetRootKey(HKEY value) {
    if (value == FRootKey) return;
    CloseKey();
    FRootKey = value;
}

// An empty FKeyPath means no key is open; reads then find nothing and writes throw.
void TRegistry::CloseKey() {
    FKeyPath.clear();
    FCurrentPath.clear();
    FReadOnly = false;
}

namespace {

// The whole path of `key` as seen from the registry's root and open key; nothing when it is
// not a valid path or the root has no keys. `fromOpenKey` tells whether it was taken from the
// open key.
std::optional<TKeyPath> Resolve(HKEY root, const TKeyPath& openKey, const String& key, bool& fromOpenKey) {
    // With root HKEY_CURRENT_USER and open key {HKEY_CURRENT_USER,Software}, "App" gives
    // {HKEY_CURRENT_USER,Software,App} with fromOpenKey set, and "\\App" gives
    // {HKEY_CURRENT_USER,App}. With no key open, "" gives the root alone.
    const String rootName = RootName(root);
    if (rootName.empty()) return std::nullopt;
    bool absolute;
    auto names = SplitKeyPath(key, absolute);
    if (!names) return std::nullopt;
    fromOpenKey = !absolute && !openKey.empty();
    TKeyPath path = fromOpenKey ? openKey : TKeyPath{rootName};
    path.insert(path.end(), names->begin(), names->end());
    return path;
}

} // namespace

// The lock is held only while the key is checked and, if needed, made and saved. On failure, the
// open key and FReadOnly stay as they were.
bool TRegistry::Open(const String& key, bool canCreate, bool readOnly) {
    bool fromOpenKey;
    auto path = Resolve(FRootKey, FKeyPath, key, fromOpenKey);
    if (!path) return false;
    {
        TStoreAccess access;
        if (!access.Store.Exists(*path)) {
            // A read-only key gives no right to make keys below it.
            if (!canCreate || (fromOpenKey && FReadOnly)) return false;
            access.Store.Ensure(*path);
            if (!access.Save()) return false;
        }
    }
    FKeyPath = *path;
    // The root name is dropped, so {HKEY_CURRENT_USER,Software,App} gives "Software\\App", and a
    // root gives "".
    FCurrentPath = JoinPath(FKeyPath.begin() + 1, FKeyPath.end());
    FReadOnly = readOnly;
    return true;
}

bool TRegistry::OpenKey(const String& key, bool canCreate) { return Open(key, canCreate, false); }

bool TRegistry::OpenKeyReadOnly(const String& key) { return Open(key, false, true); }

// Resolves the name like Open does but leaves the open key unchanged; a root always counts as
// existing.
bool TRegistry::KeyExists(const String& key) {
    bool fromOpenKey;
    auto path = Resolve(FRootKey, FKeyPath, key, fromOpenKey);
    if (!path) return false;
    TStoreAccess access;
    return access.Store.Exists(*path);
}

bool TRegistry::DeleteKey(const String& key) {
    bool fromOpenKey;
    auto path = Resolve(FRootKey, FKeyPath, key, fromOpenKey);
    // A path of one name is a root, which cannot be deleted.
    if (!path || path->size() < 2) return false;
    TStoreAccess access;
    if (!access.Store.Exists(*path)) return false;
    access.Store.Remove(*path);
    return access.Save();
}

// With no key open, GetData returns nothing, so this gives false.
bool TRegistry::ValueExists(const String& name) { return GetData(FKeyPath, name).has_value(); }

bool TRegistry::DeleteValue(const String& name) {
    if (FKeyPath.empty() || FReadOnly) return false;
    TStoreAccess access;
    TStoredKey* key = access.Store.Find(FKeyPath);
    if (key == nullptr || key->FindValue(name) == nullptr) return false;
    // FindValue returns a pointer, so its distance from data() gives the position to erase.
    key->Values.erase(key->Values.begin() + (key->FindValue(name) - key->Values.data()));
    return access.Save();
}

std::vector<String> TRegistry::GetKeyNames() {
    if (FKeyPath.empty()) return {};
    TStoreAccess access;
    return access.Store.ChildNames(FKeyPath);
}

std::vector<String> TRegistry::GetValueNames() {
    if (FKeyPath.empty()) return {};
    TStoreAccess access;
    std::vector<String> names;
    if (TStoredKey* key = access.Store.Find(FKeyPath))
        for (const TStoredValue& value : key->Values)
            names.push_back(value.Name);
    return names;
}

// A missing value gives "", but an integer value throws. ReadInteger, by contrast, throws for a
// missing value too.
String TRegistry::ReadString(const String& name) {
    auto value = GetData(FKeyPath, name);
    if (!value) return "";
    if (value->Kind != TValueKind::Text) throw ERegistryException("Invalid data type for '" + name + "'");
    return value->Text;
}

Integer TRegistry::ReadInteger(const String& name) {
    auto value = GetData(FKeyPath, name);
    if (!value) throw ERegistryException("Failed to get data for '" + name + "'");
    if (value->Kind != TValueKind::Number) throw ERegistryException("Invalid data type for '" + name + "'");
    return value->Number;
}

bool TRegistry::ReadBool(const String& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteString(const String& name, const String& value) {
    if (FReadOnly) throw ERegistryException("Failed to set data for '" + name + "'");
    // Passing false means a key deleted since it was opened is not made again; with no key open,
    // the empty path makes SetData throw.
    SetData(FKeyPath, false, TextValue(name, value));
}

void TRegistry::WriteInteger(const String& name, Integer value) {
    if (FReadOnly) throw ERegistryException("Failed to set data for '" + name + "'");
    SetData(FKeyPath, false, NumberValue(name, value));
}

void TRegistry::WriteBool(const String& name, bool value) { WriteInteger(name, value ? 1 : 0); }

// ---- TRegIniFile ------------------------------------------------------------------------------

namespace {

// The key of a section below the open key; nothing when no key is open or the name is invalid.
std::optional<TKeyPath> SectionPath(const TKeyPath& openKey, const String& section) {
    // The absolute flag is ignored, so "\\S" still names S below the open key. An empty section
    // names the open key itself.
    if (openKey.empty()) return std::nullopt;
    bool absolute;
    auto names = SplitKeyPath(section, absolute);
    if (!names) return std::nullopt;
    TKeyPath path = openKey;
    path.insert(path.end(), names->begin(), names->end());
    return path;
}

} // namespace

// FKeyPath is still empty here, so fileName is resolved from the root: with root
// HKEY_CURRENT_USER, "Software\\App" opens, or makes, HKEY_CURRENT_USER\Software\App.
TRegIniFile::TRegIniFile(const String& fileName) : FFileName(fileName) { OpenKey(fileName, true); }

String TRegIniFile::ReadString(const String& section, const String& ident, const String& deflt) {
    auto path = SectionPath(OpenKeyPath(), section);
    if (!path) return deflt;
    auto value = GetData(*path, ident);
    // An integer value is returned as its decimal text.
    return value ? ValueText(*value) : deflt;
}

Integer TRegIniFile::ReadInteger(const String& section, const String& ident, Integer deflt) {
    auto path = SectionPath(OpenKeyPath(), section);
    if (!path) return deflt;
    auto value = GetData(*path, ident);
    if (!value) return deflt;
    // A text value is parsed with StrToIntDef, so text that is not a number gives deflt.
    return value->Kind == TValueKind::Number ? value->Number : StrToIntDef(value->Text, deflt);
}

bool TRegIniFile::ReadBool(const String& section, const String& ident, bool deflt) {
    return ReadInteger(section, ident, deflt ? 1 : 0) != 0;
}

void TRegIniFile::WriteString(const String& section, const String& ident, const String& value) {
    auto path = SectionPath(OpenKeyPath(), section);
    if (!path || GetReadOnly()) throw ERegistryException("Failed to set data for '" + ident + "'");
    // Passing true makes the section's key, and any missing keys above it, when needed.
    SetData(*path, true, TextValue(ident, value));
}

// Integers are stored as text, so TRegistry::ReadInteger on them throws, while this class's
// ReadInteger parses them back.
void TRegIniFile::WriteInteger(const String& section, const String& ident, Integer value) {
    WriteString(section, ident, IntToStr(value));
}

void TRegIniFile::WriteBool(const String& section, const String& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

// Sections are the direct subkeys of the open key, sorted by ChildNames.
std::vector<String> TRegIniFile::ReadSections() { return GetKeyNames(); }

std::vector<String> TRegIniFile::ReadSection(const String& section) {
    auto path = SectionPath(OpenKeyPath(), section);
    if (!path) return {};
    TStoreAccess access;
    std::vector<String> names;
    if (TStoredKey* key = access.Store.Find(*path))
        for (const TStoredValue& value : key->Values)
            names.push_back(value.Name);
    return names;
}

std::vector<String> TRegIniFile::ReadSectionValues(const String& section) {
    auto path = SectionPath(OpenKeyPath(), section);
    if (!path) return {};
    TStoreAccess access;
    std::vector<String> lines;
    if (TStoredKey* key = access.Store.Find(*path))
        for (const TStoredValue& value : key->Values)
            lines.push_back(value.Name + "=" + ValueText(value));
    return lines;
}

void TRegIniFile::EraseSection(const String& section) {
    auto path = SectionPath(OpenKeyPath(), section);
    // A single-name path is a root; it arises when the section is empty and the open key is a
    // root.
    if (!path || path->size() < 2) return;
    TStoreAccess access;
    if (!access.Store.Exists(*path)) return;
    access.Store.Remove(*path);
    if (!access.Save()) throw ERegistryException("Failed to delete key '" + section + "'");
}

void TRegIniFile::DeleteKey(const String& section, const String& ident) {
    auto path = SectionPath(OpenKeyPath(), section);
    if (!path) return;
    TStoreAccess access;
    TStoredKey* key = access.Store.Find(*path);
    TStoredValue* value = key != nullptr ? key->FindValue(ident) : nullptr;
    // A missing section or value is ignored; only a failed save throws.
    if (value == nullptr) return;
    key->Values.erase(key->Values.begin() + (value - key->Values.data()));
    if (!access.Save()) throw ERegistryException("Failed to delete value '" + ident + "'");
}
