#include "engine/SceneLoader.h"

#include <fstream>
#include <sstream>

#include "engine/JsonInput.h"

namespace quibbix {

namespace {

struct SceneFault {
    std::string objectPath;
    std::string field;
    std::string message;
};

// Resolves paths within the scene being built, never the live one.
class SceneResolver final : public RefResolver {
public:
    SceneResolver(const std::vector<std::unique_ptr<GameObject>>& roots, const TypeRegistry& registry)
        : roots_(roots), types_(registry) {}

    GameObject* findObject(std::string_view path) const override { return findByPath(roots_, path); }
    const TypeRegistry& types() const override { return types_; }

private:
    const std::vector<std::unique_ptr<GameObject>>& roots_;
    const TypeRegistry& types_;
};

struct PendingFields {
    Component* component;
    const Json* description;
    std::string objectPath;
};

class Builder {
public:
    Builder(Runtime& runtime, std::vector<PendingFields>& pending) : runtime_(runtime), pending_(pending) {}

    std::unique_ptr<GameObject> build(const Json& node, const std::string& parentPath) {
        if (!node.is_object()) {
            throw SceneFault{parentPath, "", "an object must be a JSON object, got " + describeJson(node)};
        }
        if (!node.contains("name") || !node["name"].is_string() || node["name"].get<std::string>().empty()) {
            throw SceneFault{parentPath, "name", "every object needs a non-empty string \"name\""};
        }
        const std::string name = node["name"].get<std::string>();
        if (name.find('/') != std::string::npos) {
            throw SceneFault{parentPath, "name", "an object name cannot contain '/'"};
        }
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        auto object = std::make_unique<GameObject>(runtime_, name);
        for (const auto& [key, value] : node.items()) {
            if (key == "name") {
                continue;
            }
            if (key == "active") {
                if (!value.is_boolean()) {
                    throw SceneFault{path, key, "expected true or false, got " + describeJson(value)};
                }
                object->setActive(value.get<bool>());
            } else if (key == "position" || key == "scale") {
                Vec3& target = key == "position" ? object->localPosition : object->localScale;
                if (auto error = Codec<Vec3>::read(target, value, NullResolver{}); !error.empty()) {
                    throw SceneFault{path, key, error};
                }
            } else if (key == "components") {
                buildComponents(*object, value, path);
            } else if (key == "children") {
                if (!value.is_array()) {
                    throw SceneFault{path, key, "expected an array of objects"};
                }
                for (const auto& child : value) {
                    adoptUnique(*object, build(child, path), path);
                }
            } else {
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
    void adoptUnique(GameObject& parent, std::unique_ptr<GameObject> child, const std::string& parentPath) {
        requireUniqueName(parent.findChild(child->name()), parentPath + "/" + child->name());
        parent.adoptChild(std::move(child));
    }

    void buildComponents(GameObject& object, const Json& list, const std::string& path) {
        if (!list.is_array()) {
            throw SceneFault{path, "components", "expected an array of components"};
        }
        for (const auto& description : list) {
            if (!description.is_object() || !description.contains("type") || !description["type"].is_string()) {
                throw SceneFault{path, "components", "each component needs a string \"type\""};
            }
            const std::string typeName = description["type"].get<std::string>();
            const TypeInfo* type = runtime_.types().find(typeName);
            if (type == nullptr || !type->create) {
                throw SceneFault{path, typeName, "unknown component type"};
            }
            Component& component = object.attach(type->create(), *type);
            pending_.push_back(PendingFields{&component, &description, path});
        }
    }

    Runtime& runtime_;
    std::vector<PendingFields>& pending_;
};

void applyFields(const PendingFields& entry, const RefResolver& resolver) {
    const TypeInfo& type = entry.component->type();
    void* self = type.self(*entry.component);
    for (const auto& [key, value] : entry.description->items()) {
        if (key == "type") {
            continue;
        }
        const FieldInfo* field = type.findField(key);
        if (field == nullptr || !field->write) {
            throw SceneFault{entry.objectPath, type.name + "." + key, "unknown field"};
        }
        if (auto error = field->write(self, value, resolver); !error.empty()) {
            throw SceneFault{entry.objectPath, type.name + "." + key, error};
        }
    }
    if (type.check) {
        if (auto fault = type.check(self)) {
            throw SceneFault{entry.objectPath, type.name + "." + fault->field, fault->message};
        }
    }
}

}  // namespace

std::filesystem::path SceneLoader::fileFor(const std::string& nameOrFile) const {
    std::filesystem::path asPath(nameOrFile);
    if (asPath.extension() == ".json") {
        return asPath;
    }
    return scenesFolder_ / (nameOrFile + ".json");
}

std::unique_ptr<SceneData> SceneLoader::load(const std::string& nameOrFile, std::string& error) const {
    const std::filesystem::path file = fileFor(nameOrFile);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = printableName(file.string(), 4096) + ": cannot read the scene file";
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto scene = parse(text.str(), file.string(), error);
    if (scene) {
        scene->source = nameOrFile;
    }
    return scene;
}

std::unique_ptr<SceneData> SceneLoader::parse(const std::string& text, const std::string& fileName,
                                              std::string& error) const {
    // File names go whole into the line; only the rest is cut.
    const std::string file = printableName(fileName, 4096);
    std::string problem;
    auto parsed = parseJson(text, problem);
    if (!parsed) {
        error = file + ": (scene): malformed JSON: " + problem;
        return nullptr;
    }
    Json document = std::move(*parsed);
    auto scene = std::make_unique<SceneData>();
    std::vector<PendingFields> pending;
    try {
        if (!document.is_object() || !document.contains("name") || !document["name"].is_string() ||
            !document.contains("objects") || !document["objects"].is_array()) {
            throw SceneFault{"", "", "a scene is {\"name\": NAME, \"objects\": [...]}"};
        }
        for (const auto& [key, value] : document.items()) {
            if (key != "name" && key != "objects") {
                throw SceneFault{"", key, "unknown scene field"};
            }
        }
        scene->name = document["name"].get<std::string>();
        Builder builder(runtime_, pending);
        for (const auto& node : document["objects"]) {
            auto root = builder.build(node, "");
            Builder::requireUniqueName(findByPath(scene->roots, root->name()), root->name());
            scene->roots.push_back(std::move(root));
        }
        SceneResolver resolver(scene->roots, runtime_.types());
        for (const auto& entry : pending) {
            applyFields(entry, resolver);
        }
    } catch (const SceneFault& fault) {
        // Names and messages quote the file's own text: escaped, so the error
        // stays one line whatever a key or a value holds.
        error = file + ": " + (fault.objectPath.empty() ? "(scene)" : printableName(fault.objectPath, 400));
        if (!fault.field.empty()) {
            error += ": " + printableName(fault.field);
        }
        error += ": " + printableText(fault.message, 400);
        return nullptr;
    }
    return scene;
}

}  // namespace quibbix
