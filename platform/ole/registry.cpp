// The registration database of object classes: a text file of keys and
// values in the Windows directory (qxplat/ole.h), read when it changed.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxplat/ole.h"
#include "qxplat/profile.h"

namespace qxplat {

namespace {

// One node of the key tree; children stay in the order the file first named them, and each node
// has at most one child per name ignoring case.
struct Key {
    std::string name;
    std::string value;
    bool has_value = false;
    std::vector<std::unique_ptr<Key>> children;  // in the order of the file
    // Finds a child by case-insensitive name; with make it appends a missing child under the
    // spelling given, so a later line spelled "clsid" reaches a node first written "CLSID".
    Key* child(const std::string& n, bool make) {
        for (auto& c : children)
            if (strcasecmp(c->name.c_str(), n.c_str()) == 0) return c.get();
        if (!make) return nullptr;
        children.push_back(std::make_unique<Key>());
        children.back()->name = n;
        return children.back().get();
    }
};

// Handle h names open[h - 2]; a slot whose Key* is null is free and can be handed out again.
struct Database {
    std::shared_ptr<Key> root;
    std::string path;
    int64_t stamp = -1;
    // Open keys: handle - 2 indexes; a key keeps its tree alive.
    std::vector<std::pair<std::shared_ptr<Key>, Key*>> open;
};

Database& db() {
    static Database d;
    return d;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(uint8_t(s[a]))) ++a;
    while (b > a && std::isspace(uint8_t(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

void load() {
    Database& d = db();
    const std::string path = windows_dir() + "/QXREG.DAT";
    struct stat st{};
    // Mixes the modification time in nanoseconds with the size, so a rewrite changing either
    // forces a reload; -2 when stat fails, so a missing file gives one empty tree that is kept
    // until the file appears.
    const int64_t stamp = stat(path.c_str(), &st) == 0 ? (int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) ^
                                                             (int64_t(st.st_size) << 1)
                                                       : -2;
    if (d.root && d.path == path && d.stamp == stamp) return;
    auto root = std::make_shared<Key>();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        if (t.empty() || t[0] == ';') continue;
        // The separator needs spaces on both sides: "A\B = x" gives B the value "x", while "A\B"
        // or "A\B =" only creates the key.
        const size_t eq = t.find(" = ");
        const std::string key = trim(eq == std::string::npos ? (t.back() == '=' ? t.substr(0, t.size() - 1) : t)
                                                             : t.substr(0, eq));
        Key* k = root.get();
        for (const std::string& part : split_path(key)) k = k->child(part, true);
        // A path with no parts, such as "\", would land on the root; the root never takes a value.
        if (k == root.get()) continue;
        if (eq != std::string::npos) {
            // A later line for the same key overwrites the value; the text after " = " is kept as
            // written.
            k->value = t.substr(eq + 3);
            k->has_value = true;
        }
    }
    // Handles opened before this keep the old tree alive through their shared owner and go on
    // reading it.
    d.root = root;
    d.path = path;
    d.stamp = stamp;
}

Key* key_of(HKEY h) {
    Database& d = db();
    if (h == HKEY_CLASSES_ROOT) {
        load();
        return d.root.get();
    }
    // Handles 0 and 1 name nothing; a closed slot yields null through its empty Key*.
    if (h < 2 || h - 2 >= d.open.size()) return nullptr;
    return d.open[h - 2].second;
}

// Empty parts are skipped, so "A\\B" walks like "A\B"; a null or empty sub gives k itself.
Key* walk(Key* k, const char* sub) {
    if (!sub) return k;
    for (const std::string& part : split_path(sub)) {
        k = k->child(part, false);
        if (!k) return nullptr;
    }
    return k;
}

}  // namespace

LONG RegOpenKey(HKEY key, const char* sub_key, HKEY* out) {
    if (!out) return ERROR_INVALID_PARAMETER;
    *out = 0;
    Key* k = key_of(key);
    if (!k) return ERROR_BADKEY;
    k = walk(k, sub_key);
    if (!k) return ERROR_BADKEY;
    Database& d = db();
    // The new handle shares ownership of the tree the parent lives in, not of the current root.
    std::shared_ptr<Key> owner = key == HKEY_CLASSES_ROOT ? d.root : d.open[key - 2].first;
    for (size_t i = 0; i < d.open.size(); ++i)
        if (!d.open[i].second) {
            d.open[i] = {owner, k};
            *out = HKEY(i + 2);
            return ERROR_SUCCESS;
        }
    d.open.emplace_back(owner, k);
    *out = HKEY(d.open.size() + 1);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    Database& d = db();
    if (key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
    if (key < 2 || key - 2 >= d.open.size() || !d.open[key - 2].second) return ERROR_BADKEY;
    // Drops the slot's share of its tree; the handle number may be returned by a later open.
    d.open[key - 2] = {};
    return ERROR_SUCCESS;
}

LONG RegEnumKey(HKEY key, DWORD index, char* buffer, DWORD size) {
    Key* k = key_of(key);
    if (!k) return ERROR_BADKEY;
    if (index >= k->children.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& n = k->children[index]->name;
    // The buffer must hold the name and its terminator: "CLSID" needs size 6.
    if (!buffer || n.size() + 1 > size) return ERROR_MORE_DATA;
    std::memcpy(buffer, n.c_str(), n.size() + 1);
    return ERROR_SUCCESS;
}

LONG RegQueryValue(HKEY key, const char* sub_key, char* buffer, LONG* size) {
    Key* k = key_of(key);
    if (!k) return ERROR_BADKEY;
    k = walk(k, sub_key);
    if (!k) return ERROR_BADKEY;
    if (!size) return ERROR_INVALID_PARAMETER;
    const std::string& v = k->value;
    // A key without a value reads as the empty string, size 1; on a short buffer *size reports the
    // length needed.
    if (!buffer || LONG(v.size() + 1) > *size) {
        *size = LONG(v.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, v.c_str(), v.size() + 1);
    *size = LONG(v.size() + 1);
    return ERROR_SUCCESS;
}

}  // namespace qxplat
