// The settings store's values, whatever the file: every value is kept in memory (reads never
// touch the file), each with the type it was written with. Writes wait in memory until
// endFrame(), which hands them to the file format to commit as one (SettingsFile.h).
//
// Reading a value as another type: numbers convert when nothing is lost on the way (an int
// read as float or double, a float read as double, a whole float or double in range read as
// int, a double read as float within float's range), a bool reads as int 0/1 and an int as
// bool (non-zero is true); text never converts to or from anything else. Every other
// combination gives the default.
#include "engine/platform/SettingsStore.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <optional>
#include <type_traits>

#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsFile.h"

namespace engine {
namespace {

constexpr const char* kTag = "SettingsStore";
// Indexed by the Value alternative; these names are what a file holds as a value's type.
constexpr const char* kTypeNames[] = {"bool", "int", "float", "double", "text"};
static_assert(std::size(kTypeNames) == std::variant_size_v<SettingsStore::Value>);

// The stored value as Wanted, under the rules at the top of this file.
template <class Wanted>
std::optional<Wanted> convert(const SettingsStore::Value& stored) {
    return std::visit(
        [](const auto& v) -> std::optional<Wanted> {
            using Stored = std::decay_t<decltype(v)>;
            constexpr bool wantFloating = std::is_floating_point_v<Wanted>;
            constexpr bool haveFloating = std::is_floating_point_v<Stored>;
            if constexpr (std::is_same_v<Stored, Wanted>) {
                return v;
            } else if constexpr (std::is_same_v<Wanted, std::string> || std::is_same_v<Stored, std::string>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<Wanted, bool>) {
                if constexpr (std::is_same_v<Stored, int>) return v != 0;
                else return std::nullopt;
            } else if constexpr (std::is_same_v<Wanted, int>) {
                if constexpr (haveFloating) {
                    const double whole = static_cast<double>(v);
                    if (std::isfinite(whole) && whole == std::trunc(whole) && whole >= INT_MIN && whole <= INT_MAX)
                        return static_cast<int>(whole);
                    return std::nullopt;
                } else {
                    return v ? 1 : 0;  // a bool
                }
            } else if constexpr (wantFloating && std::is_same_v<Stored, bool>) {
                return std::nullopt;
            } else {
                if constexpr (std::is_same_v<Wanted, float> && std::is_same_v<Stored, double>)
                    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return std::nullopt;
                return static_cast<Wanted>(v);
            }
        },
        stored);
}

}  // namespace

namespace settings {

const char* typeName(const Value& value) { return kTypeNames[value.index()]; }

bool keepAside(const std::string& path, const std::vector<std::string>& companions) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string target;
    for (int attempt = 0; attempt < 100 && target.empty(); ++attempt) {
        const std::string candidate = path + ".corrupt" + (attempt ? "." + std::to_string(attempt) : "");
        bool free = !fs::exists(candidate, error);
        for (const std::string& companion : companions) free = free && !fs::exists(candidate + companion, error);
        if (free) target = candidate;
    }
    if (target.empty()) {
        log(LogPriority::Error, kTag, "no free name to keep the damaged " + path + " under");
        return false;
    }
    // A companion (a journal) must never be replayed into a new file: it goes with the file.
    for (const std::string& companion : companions) {
        const std::string from = path + companion;
        if (fs::exists(from, error)) fs::rename(from, target + companion, error);
    }
    fs::rename(path, target, error);
    if (error) {
        log(LogPriority::Error, kTag, "cannot move the damaged " + path + " aside: " + error.message());
        return false;
    }
    log(LogPriority::Warn, kTag, "kept the damaged " + path + " as " + target);
    return true;
}

std::unique_ptr<File> makeFile(SettingsStore::Format format) {
#ifdef __EMSCRIPTEN__
    static_cast<void>(format);
    return makeLineFile();
#else
    return format == SettingsStore::Format::sqlite ? makeSqliteFile() : makeLineFile();
#endif
}

}  // namespace settings

struct SettingsStore::Impl {
    std::unique_ptr<settings::File> file;
    bool opened = false;
    std::map<std::string, Value> values;
    std::map<std::string, Value> pending;  // written this frame, not yet in the file
    bool commitFailing = false;
    std::uint64_t commits = 0;

    template <class T>
    T get(const std::string& key, const T& fallback) const {
        const auto found = values.find(key);
        if (found == values.end()) return fallback;
        return convert<T>(found->second).value_or(fallback);
    }
    void set(const std::string& key, Value value) {
        pending.insert_or_assign(key, value);
        values.insert_or_assign(key, std::move(value));
    }
};

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

// The journal is touched first so that it outlives every store: closing one may log.
SettingsStore::SettingsStore(Format format)
    : impl_((static_cast<void>(Journal::instance()), std::make_unique<Impl>())) {
    impl_->file = settings::makeFile(format);
}

SettingsStore::~SettingsStore() { close(); }

bool SettingsStore::open(const std::string& path) {
    close();
    // SQLite would take "" as a private temporary file: it would seem to work and keep nothing.
    if (path.empty()) {
        log(LogPriority::Error, kTag, "no settings file given; settings are kept in memory only");
        return false;
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);

    using settings::OpenFailure;
    settings::File& file = *impl_->file;
    OpenFailure failure = file.open(path, impl_->values);
    if (failure == OpenFailure::Damaged) {
        impl_->values.clear();
        failure = settings::keepAside(path, file.companions()) ? file.open(path, impl_->values) : OpenFailure::Other;
        if (failure == OpenFailure::None) log(LogPriority::Warn, kTag, "started a new store in " + path);
    }
    if (failure == OpenFailure::Damaged) impl_->values.clear();
    impl_->opened = failure == OpenFailure::None;
    if (impl_->opened) return true;
    log(LogPriority::Error, kTag, "settings are kept in memory only; nothing will be saved to " + path);
    return false;
}

void SettingsStore::close() {
    endFrame();
    if (!impl_->pending.empty())
        log(LogPriority::Error, kTag, "lost " + std::to_string(impl_->pending.size()) + " unsaved settings");
    impl_->file->close();
    impl_->opened = false;
    impl_->values.clear();
    impl_->pending.clear();
    impl_->commitFailing = false;
}

bool SettingsStore::getBool(const std::string& key, bool fallback) const { return impl_->get(key, fallback); }
int SettingsStore::getInt(const std::string& key, int fallback) const { return impl_->get(key, fallback); }
float SettingsStore::getFloat(const std::string& key, float fallback) const { return impl_->get(key, fallback); }
double SettingsStore::getDouble(const std::string& key, double fallback) const { return impl_->get(key, fallback); }
std::string SettingsStore::getString(const std::string& key, const std::string& fallback) const {
    return impl_->get(key, fallback);
}

void SettingsStore::setBool(const std::string& key, bool value) { impl_->set(key, value); }
void SettingsStore::setInt(const std::string& key, int value) { impl_->set(key, value); }
void SettingsStore::setFloat(const std::string& key, float value) { impl_->set(key, value); }
void SettingsStore::setDouble(const std::string& key, double value) { impl_->set(key, value); }
void SettingsStore::setString(const std::string& key, const std::string& value) { impl_->set(key, value); }

void SettingsStore::endFrame() {
    if (impl_->pending.empty()) return;
    if (!impl_->opened) {
        impl_->pending.clear();  // memory only: the values are already where reads find them
        return;
    }
    std::string reason;
    const bool saved = impl_->file->commit(impl_->pending, impl_->values, reason);
    if (!saved && !impl_->commitFailing) log(LogPriority::Error, kTag, "cannot save settings, will retry: " + reason);
    if (saved) {
        if (impl_->commitFailing) log(LogPriority::Info, kTag, "settings are saved again");
        impl_->pending.clear();
        ++impl_->commits;
    }
    impl_->commitFailing = !saved;
}

bool SettingsStore::persists() const { return impl_->opened && !impl_->commitFailing; }

std::uint64_t SettingsStore::commits() const { return impl_->commits; }

std::vector<std::pair<std::string, SettingsStore::Value>> SettingsStore::entries() const {
    return {impl_->values.begin(), impl_->values.end()};
}

}  // namespace engine
