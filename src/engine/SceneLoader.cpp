/*
 * Turns scene JSON into a tree of game objects in two passes: the first builds every object and
 * attaches its components, the second writes the component fields, so a reference can reach an
 * object that comes later in the file. The file is parsed, its palette decoded, and the builder
 * recurses through nodes and included files while listing each component with its JSON
 * description. That list holds plain pointers into the builder and the parsed documents, so both
 * must stay alive until the fields are applied. A fault in the scene's content is thrown as one
 * exception type and becomes a one-line error with a null result. Parsed files can be kept for the
 * whole process, shared behind a lock.
 */
#include "engine/SceneLoader.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "engine/JsonInput.h"

namespace quibbix {

namespace {

// Thrown wherever the scene's content is wrong. buildIncluded() catches it only to fill in the
// file, and SceneLoader::build() turns it into the error line.
struct SceneFault {
    SceneFault(std::string path, std::string fieldName, std::string text, std::string inFile = {})
        : objectPath(std::move(path)), field(std::move(fieldName)), message(std::move(text)), file(std::move(inFile)) {}

    // Names joined by '/', or "(palette)" for a fault inside the palette; empty is printed as
    // "(scene)".
    std::string objectPath;
    // A JSON key, a component type name or "TYPE.KEY"; when empty, the error line leaves this part
    // out.
    std::string field;
    std::string message;
    // The included file the fault lies in; empty for the scene file itself.
    std::string file;
};

// Deep enough for any sensible split, shallow enough to stop a file including itself.
constexpr int kMaxIncludeDepth = 8;

using Palette = std::map<std::string, Color, std::less<>>;

// Resolves paths within the scene being built, never the live one, and
// colour names in the scene's palette.
class SceneResolver final : public RefResolver {
public:
    // Keeps references only: the roots, registry and palette must outlive the resolver. It is made
    // once all the roots are in place.
    SceneResolver(const std::vector<std::unique_ptr<GameObject>>& roots, const TypeRegistry& registry,
                  const Palette& palette)
        : roots_(roots), types_(registry), palette_(palette) {}

    GameObject* findObject(std::string_view path) const override { return findByPath(roots_, path); }
    const TypeRegistry& types() const override { return types_; }
    // The result points into the palette, so it lasts as long as the palette does; null means
    // there is no such colour. The map's transparent comparison lets a string_view be looked up
    // without making a string.
    const Color* paletteColor(std::string_view name) const override {
        auto found = palette_.find(name);
        return found == palette_.end() ? nullptr : &found->second;
    }
    // Comma-separated in the map's sorted order; empty for an empty palette.
    std::string paletteNames() const override {
        std::string names;
        for (const auto& [name, colour] : palette_) {
            names += (names.empty() ? "" : ", ") + printableName(name, 40);
        }
        return names;
    }

private:
    const std::vector<std::unique_ptr<GameObject>>& roots_;
    const TypeRegistry& types_;
    const Palette& palette_;
};

// An unreadable file and an empty one both give an empty string; only `readable` tells them apart.
std::string readWhole(const std::filesystem::path& file, bool& readable) {
    std::optional<std::string> text = readFileText(file);
    readable = text.has_value();
    return text ? std::move(*text) : std::string();
}

// The process-wide store of parsed files. `lock` guards `folders` and `byPath`, while `any` is
// read without it.
struct ParsedFiles {
    std::atomic<bool> any{false};
    std::mutex lock;
    // Folders whose files are kept, each ending in a separator.
    std::vector<std::string> folders;
    // Keyed by the path's text as composed, so two spellings of one file are two entries.
    // Documents are const because several loads may share one.
    std::map<std::string, std::shared_ptr<const Json>> byPath;

    // Compares text, not file system identity: a file belongs to a folder when its path starts
    // with the folder's. The closing separator matters: "scenes/" matches "scenes/Home.json" but
    // not "scenes2/Home.json", which a bare "scenes" would.
    bool keeps(const std::string& file) {
        // Until a folder is kept, this answers without taking the lock. The acquire pairs with the
        // release store in keepParsedFiles().
        if (!any.load(std::memory_order_acquire)) {
            return false;
        }
        const std::lock_guard<std::mutex> hold(lock);
        for (const auto& folder : folders) {
            if (file.compare(0, folder.size(), folder) == 0) {
                return true;
            }
        }
        return false;
    }
};

// Made on the first call; C++ makes that initialisation happen once even when several threads
// arrive together.
ParsedFiles& parsedFiles() {
    static ParsedFiles files;
    return files;
}

// A file's JSON, or none with `readable` false or the parser's problem. When
// kept, each file is read and parsed once for the process.
std::shared_ptr<const Json> readJsonFile(const std::filesystem::path& file, bool& readable, std::string& problem) {
    ParsedFiles& files = parsedFiles();
    const bool kept = files.keeps(file.string());
    if (kept) {
        const std::lock_guard<std::mutex> hold(files.lock);
        if (const auto found = files.byPath.find(file.string()); found != files.byPath.end()) {
            readable = true;
            return found->second;
        }
    }
    // Read and parsed outside the lock, so a slow file does not hold up other threads. Failures
    // are not stored: a broken file is read again at the next request.
    const std::string text = readWhole(file, readable);
    if (!readable) {
        return nullptr;
    }
    auto parsed = parseJson(text, problem);
    if (!parsed) {
        return nullptr;
    }
    auto document = std::make_shared<const Json>(std::move(*parsed));
    if (kept) {
        const std::lock_guard<std::mutex> hold(files.lock);
        // If another thread stored the same file meanwhile, emplace keeps that entry and this
        // caller goes on with its own equal document.
        files.byPath.emplace(file.string(), document);
    }
    return document;
}

// "palette": "FILE.json" (beside the scene file) or the entries themselves,
// {"NAME": [r, g, b, a], ...}.
Palette readPalette(const Json& value, const std::filesystem::path& sceneFolder) {
    Json entries = value;
    std::string file;
    if (value.is_string()) {
        // Joined by path rules: "colours.json" lies beside the scene file, while an absolute path
        // replaces the scene folder.
        const std::filesystem::path path = sceneFolder / value.get<std::string>();
        bool readable = false;
        std::string problem;
        const auto parsed = readJsonFile(path, readable, problem);
        // An unreadable palette is blamed on the scene file's "palette" field, as the name there
        // is what needs correcting; from here on, faults name the palette file itself.
        if (!readable) {
            throw SceneFault{"", "palette", "cannot read the palette file " + path.string()};
        }
        file = path.string();
        if (!parsed) {
            throw SceneFault{"(palette)", "", "malformed JSON: " + problem, file};
        }
        // The parsed document is const and may be shared with the store, so this copies it and
        // leaves the stored one intact.
        entries = std::move(*parsed);
    }
    if (!entries.is_object()) {
        throw SceneFault{"(palette)", "", "a palette is {\"NAME\": [r, g, b, a], ...} or the name of such a file",
                         file};
    }
    Palette palette;
    for (const auto& [name, colour] : entries.items()) {
        Color decoded;
        if (name.empty()) {
            throw SceneFault{"(palette)", "", "a colour needs a non-empty name", file};
        }
        // Tested before the codec runs, so an entry that is a string, such as another colour's
        // name, is refused here.
        if (!colour.is_array()) {
            throw SceneFault{"(palette)", name, "expected an array of 4 numbers, got " + describeJson(colour), file};
        }
        if (auto error = Codec<Color>::read(decoded, colour, NullResolver{}); !error.empty()) {
            throw SceneFault{"(palette)", name, error, file};
        }
        palette.emplace(name, decoded);
    }
    return palette;
}

// A component whose fields are still to be written. It owns nothing: the component belongs to the
// scene, the description to a parsed document.
struct PendingFields {
    Component* component;
    const Json* description;
    // Both kept by the builder, which outlives the list.
    const std::string* objectPath;
    const std::string* file;
};

// Builds one scene's objects, following includes, and adds each component to the caller's pending
// list. It must live until that list has been worked through, since the entries point at its paths
// and file names.
class Builder {
public:
    // The first file name is empty and stands for the scene file. `files_` is declared before
    // `file_`, so it already exists when its first element's address is taken here.
    Builder(Runtime& runtime, std::vector<PendingFields>& pending, std::filesystem::path folder)
        : runtime_(runtime), pending_(pending), folder_(std::move(folder)), file_(&files_.emplace_back()) {}

    // Returns a whole subtree, owned by the caller, who attaches it and checks its name against
    // its siblings. Faults thrown here carry no file; if the node came from an include,
    // buildIncluded() adds it.
    std::unique_ptr<GameObject> build(const Json& node, const std::string& parentPath) {
        if (!node.is_object()) {
            throw SceneFault{parentPath, "", "an object must be a JSON object, got " + describeJson(node)};
        }
        // Comes before the name check, as an include node has no name of its own: the object in
        // the included file brings it.
        if (node.find("include") != node.end()) {
            return buildIncluded(node, parentPath);
        }
        const auto named = node.find("name");
        if (named == node.end() || !named->is_string() || named->get_ref<const std::string&>().empty()) {
            throw SceneFault{parentPath, "name", "every object needs a non-empty string \"name\""};
        }
        const std::string& name = named->get_ref<const std::string&>();
        // '/' separates the names in a path, so a name holding one could not be told from a parent
        // and child.
        if (name.find('/') != std::string::npos) {
            throw SceneFault{parentPath, "name", "an object name cannot contain '/'"};
        }
        // A root "Menu" has the path "Menu", and its child "Play" has "Menu/Play". The string is
        // stored in a deque because pending entries keep its address, which later additions leave
        // valid.
        const std::string& path = paths_.emplace_back(parentPath.empty() ? name : parentPath + "/" + name);
        auto object = std::make_unique<GameObject>(runtime_, name);
        for (const auto& [key, value] : node.items()) {
            const std::string_view field = key;
            if (field == "name") {
                continue;
            }
            if (field == "active") {
                if (!value.is_boolean()) {
                    throw SceneFault{path, key, "expected true or false, got " + describeJson(value)};
                }
                object->setActive(value.get<bool>());
            } else if (field == "position" || field == "scale") {
                const bool position = field == "position";
                Vec3 target = position ? object->localPosition() : object->localScale();
                if (auto error = Codec<Vec3>::read(target, value, NullResolver{}); !error.empty()) {
                    throw SceneFault{path, key, error};
                }
                if (position) {
                    object->setLocalPosition(target);
                } else {
                    object->setLocalScale(target);
                }
            } else if (field == "components") {
                // Only attaches the components; their fields wait until every object exists.
                buildComponents(*object, value, path);
            } else if (field == "children") {
                if (!value.is_array()) {
                    throw SceneFault{path, key, "expected an array of objects"};
                }
                for (const auto& child : value) {
                    adoptUnique(*object, build(child, path), path);
                }
            } else {
                // Unknown keys stop the load, so a misspelt field is reported instead of being
                // silently ignored.
                throw SceneFault{path, key, "unknown object field"};
            }
        }
        return object;
    }

    // Paths name objects, so siblings need names of their own.
    static void requireUniqueName(const GameObject* found, const std::string& path) {
        if (found != nullptr) {
            throw SceneFault{path, "name", "another object has this path"};
        }
    }

private:
    // Compares the child's name with the siblings adopted before it, so of two equal names the
    // later one in the array is reported. The parent owns the child afterwards.
    void adoptUnique(GameObject& parent, std::unique_ptr<GameObject> child, const std::string& parentPath) {
        if (parent.findChild(child->name()) != nullptr) {
            throw SceneFault{parentPath + "/" + child->name(), "name", "another object has this path"};
        }
        parent.adoptChild(std::move(child));
    }

    void buildComponents(GameObject& object, const Json& list, const std::string& path) {
        if (!list.is_array()) {
            throw SceneFault{path, "components", "expected an array of components"};
        }
        for (const auto& description : list) {
            // For a non-object this is only a placeholder; the next test checks is_object() first
            // and does not look at it then.
            const auto typed = description.is_object() ? description.find("type") : description.end();
            if (!description.is_object() || typed == description.end() || !typed->is_string()) {
                throw SceneFault{path, "components", "each component needs a string \"type\""};
            }
            const std::string& typeName = typed->get_ref<const std::string&>();
            const TypeInfo* type = runtime_.types().find(typeName);
            // A registered type with no way to create it is refused just like an unregistered one.
            if (type == nullptr || !type->create) {
                throw SceneFault{path, typeName, "unknown component type"};
            }
            Component& component = object.attach(type->create(), *type);
            pending_.push_back(PendingFields{&component, &description, &path, file_});
        }
    }

    // {"include": "screens/Home.json"} stands for the one object that file
    // holds, its path relative to the including file.
    std::unique_ptr<GameObject> buildIncluded(const Json& node, const std::string& parentPath) {
        // build() has already found the "include" key, so it can be read directly. A size of 1
        // rules out overrides beside it, such as a position.
        if (node.size() != 1 || !node["include"].is_string()) {
            throw SceneFault{parentPath, "include", "an include is {\"include\": \"FILE.json\"} and nothing else",
                             *file_};
        }
        // `depth_` is 0 in the scene file, so includes may nest eight files deep and the ninth is
        // refused. This is what ends the recursion when a file includes itself.
        if (depth_ >= kMaxIncludeDepth) {
            throw SceneFault{parentPath, "include", "includes nest too deep (does a file include itself?)", *file_};
        }
        const std::filesystem::path file = folder_ / node["include"].get<std::string>();
        bool readable = false;
        std::string problem;
        auto parsed = readJsonFile(file, readable, problem);
        if (!readable) {
            throw SceneFault{parentPath, "include", "cannot read the included file " + file.string(), *file_};
        }
        if (!parsed) {
            // Names the included file explicitly, because `file_` still points at the including
            // one.
            throw SceneFault{"", "", "malformed JSON: " + problem, file.string()};
        }
        // Held here so the descriptions inside outlive this call. A nested include may grow the
        // vector and move this reference's target, but the JSON itself stays put, and `document`
        // is not used after the call below.
        auto& document = included_.emplace_back(std::move(parsed));
        const std::filesystem::path outerFolder = folder_;
        const std::string* outerFile = file_;
        // Includes inside this file resolve against its own folder, and its components are
        // recorded under its name, until both are restored below.
        folder_ = file.parent_path();
        file_ = &files_.emplace_back(file.string());
        ++depth_;
        std::unique_ptr<GameObject> object;
        try {
            object = build(*document, parentPath);
        } catch (SceneFault& fault) {
            // The innermost include fills this in first, and outer ones see it set and leave it
            // alone. A throw skips the restoring below, which does no harm as the whole build is
            // given up.
            if (fault.file.empty()) {
                fault.file = *file_;
            }
            throw;
        }
        --depth_;
        folder_ = outerFolder;
        file_ = outerFile;
        return object;
    }

    Runtime& runtime_;
    std::vector<PendingFields>& pending_;
    std::filesystem::path folder_;
    // What the pending fields point at: every object's path, and every
    // file's name (the scene file's own is empty).
    std::deque<std::string> paths_;
    // A deque, like the paths, so that `file_` and the pending entries keep valid addresses as
    // more files are added.
    std::deque<std::string> files_;
    const std::string* file_;
    int depth_ = 0;
    // Included documents stay alive with the builder: their fields are applied later.
    std::vector<std::shared_ptr<const Json>> included_;
};

// Second pass for one component: writes each key of its description through the type's field
// table. The resolver must already see the whole scene.
void applyFields(const PendingFields& entry, const RefResolver& resolver) {
    const TypeInfo& type = entry.component->type();
    void* self = type.self(*entry.component);
    for (const auto& [key, value] : entry.description->items()) {
        if (key == "type") {
            continue;
        }
        const FieldInfo* field = type.findField(key);
        // A field that has no writer counts as unknown to a scene file.
        if (field == nullptr || !field->write) {
            throw SceneFault{*entry.objectPath, type.name + "." + key, "unknown field", *entry.file};
        }
        if (auto error = field->write(self, value, resolver); !error.empty()) {
            throw SceneFault{*entry.objectPath, type.name + "." + key, error, *entry.file};
        }
    }
    // Runs after all the given fields are written, so it judges the final values, including those
    // the scene left at their defaults.
    if (type.check) {
        if (auto fault = type.check(self)) {
            throw SceneFault{*entry.objectPath, type.name + "." + fault->field, fault->message, *entry.file};
        }
    }
}

// Looks at the component rather than the JSON, so a required reference that was left out and one
// written as empty fail alike.
void checkRequired(const PendingFields& entry) {
    const TypeInfo& type = entry.component->type();
    const void* self = type.self(*entry.component);
    for (const auto& field : type.fields) {
        if (!field.required || !field.follow) {
            continue;
        }
        const auto target = field.follow(self, 0);
        if (!target || target->empty()) {
            throw SceneFault{*entry.objectPath, type.name + "." + field.name, "a required reference is empty",
                             *entry.file};
        }
    }
}

}  // namespace

// Only an exact ".json" extension makes the argument a file, used as it stands and not placed
// under the scenes folder. "Home" becomes "Home.json" in that folder, and "Home.v2" becomes
// "Home.v2.json".
std::filesystem::path SceneLoader::fileFor(const std::string& nameOrFile) const {
    std::filesystem::path asPath(nameOrFile);
    if (asPath.extension() == ".json") {
        return asPath;
    }
    return scenesFolder_ / (nameOrFile + ".json");
}

std::unique_ptr<SceneData> SceneLoader::load(const std::string& nameOrFile, std::string& error) const {
    const std::filesystem::path file = fileFor(nameOrFile);
    bool readable = false;
    std::string problem;
    // This local keeps the document alive through build(), whose pending entries point into it.
    const auto document = readJsonFile(file, readable, problem);
    if (!readable) {
        error = printableName(file.string(), 4096) + ": cannot read the scene file";
        return nullptr;
    }
    if (!document) {
        error = printableName(file.string(), 4096) + ": (scene): malformed JSON: " + problem;
        return nullptr;
    }
    auto scene = build(*document, file.string(), error);
    if (scene) {
        // The argument as given, not the resolved path, so passing it to load() again follows the
        // same route. Scenes from parse() keep an empty source.
        scene->source = nameOrFile;
    }
    return scene;
}

// The text comes from the caller; `fileName` serves for error messages and as the base folder for
// the palette and includes, so the file itself need not exist.
std::unique_ptr<SceneData> SceneLoader::parse(const std::string& text, const std::string& fileName,
                                              std::string& error) const {
    std::string problem;
    const auto parsed = parseJson(text, problem);
    if (!parsed) {
        error = printableName(fileName, 4096) + ": (scene): malformed JSON: " + problem;
        return nullptr;
    }
    return build(*parsed, fileName, error);
}

// Takes effect for later reads: a file under the folder is stored the next time it is parsed, and
// changes to it on disk are not seen after that.
void SceneLoader::keepParsedFiles(const std::filesystem::path& folder) {
    ParsedFiles& files = parsedFiles();
    // Joining an empty name adds the closing separator that the prefix test relies on.
    std::string prefix = (folder / "").string();
    const std::lock_guard<std::mutex> hold(files.lock);
    if (std::find(files.folders.begin(), files.folders.end(), prefix) == files.folders.end()) {
        files.folders.push_back(std::move(prefix));
    }
    files.any.store(true, std::memory_order_release);
}

// Returns the complete scene, or null with `error` set; on success `error` is left untouched.
// `document` must outlive the call.
std::unique_ptr<SceneData> SceneLoader::build(const Json& document, const std::string& fileName,
                                              std::string& error) const {
    // File names go whole into the line; only the rest is cut.
    const std::string file = printableName(fileName, 4096);
    auto scene = std::make_unique<SceneData>();
    std::vector<PendingFields> pending;
    try {
        // The order matters: each key is known to exist before its type is read.
        if (!document.is_object() || !document.contains("name") || !document["name"].is_string() ||
            !document.contains("objects") || !document["objects"].is_array()) {
            throw SceneFault{"", "", "a scene is {\"name\": NAME, \"objects\": [...]}"};
        }
        for (const auto& [key, value] : document.items()) {
            if (key != "name" && key != "objects" && key != "palette") {
                throw SceneFault{"", key, "unknown scene field"};
            }
        }
        // Decoded before any object is built, so a bad palette is reported first. One palette
        // serves the included files too, their fields being resolved by the same resolver.
        const Palette palette = document.contains("palette")
                                    ? readPalette(document["palette"], std::filesystem::path(fileName).parent_path())
                                    : Palette{};
        scene->name = document["name"].get<std::string>();
        Builder builder(runtime_, pending, std::filesystem::path(fileName).parent_path());
        for (const auto& node : document["objects"]) {
            auto root = builder.build(node, "");
            // A name cannot hold '/', so this lookup can only find another root.
            Builder::requireUniqueName(findByPath(scene->roots, root->name()), root->name());
            scene->roots.push_back(std::move(root));
        }
        SceneResolver resolver(scene->roots, runtime_.types(), palette);
        // If the first object refers to the last, its target is already in `roots` by now.
        for (const auto& entry : pending) {
            applyFields(entry, resolver);
        }
        // A pass of its own, so a field that cannot be written is reported before an empty
        // required reference, even in an earlier component.
        for (const auto& entry : pending) {
            checkRequired(entry);
        }
    } catch (const SceneFault& fault) {
        // Names and messages quote the file's own text: escaped, so the error
        // stays one line whatever a key or a value holds.
        error = (fault.file.empty() ? file : printableName(fault.file, 4096)) + ": " +
                (fault.objectPath.empty() ? "(scene)" : printableName(fault.objectPath, 400));
        // The line reads file, object path, field, message, parted by ": ". A fault in the scene's
        // overall shape has no field and goes straight to the message.
        if (!fault.field.empty()) {
            error += ": " + printableName(fault.field);
        }
        error += ": " + printableText(fault.message, 400);
        // The partly built scene is released here, its finished roots through SceneData's
        // destructor.
        return nullptr;
    }
    return scene;
}

}  // namespace quibbix
