/*
 * Carries a call given as class names, method names and handles into a running JVM, choosing the
 * member by reflection and then calling it through its JNI id. A call checks `ready_`, turns its
 * arguments into `jvalue`s, has `findMember` choose the overload, and passes an object result to
 * `keep`, which files it under a new number in `handles_`. JNI calls that may raise are followed
 * by `threw`, because a pending exception must be cleared before ordinary JNI calls may go on. The
 * constructor fills the class references and ids that the other methods rely on, so they refuse to
 * work until `ready_` is set.
 */
#include "services/jni/JniJavaBridge.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace quibbix {

namespace {

constexpr jint kStaticModifier = 0x0008;  // java.lang.reflect.Modifier.STATIC

// One local reference, deleted when it goes.
class Local {
public:
    Local(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
    // Empties the source, so that two owners never delete one reference. The vectors of `Local` in
    // this file depend on this when they grow or when a value is moved into them.
    Local(Local&& other) noexcept : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
    Local& operator=(Local&&) = delete;
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;
    ~Local() {
        if (ref_ != nullptr) {
            env_->DeleteLocalRef(ref_);
        }
    }
    // Lends the reference: it is valid only while this `Local` lives. `release()` instead hands it
    // over, and the taker must delete it.
    jobject get() const { return ref_; }
    template <class T>
    T as() const {
        return static_cast<T>(ref_);
    }
    jobject release() { return std::exchange(ref_, nullptr); }

private:
    JNIEnv* env_;
    jobject ref_;
};

// JNI's `FindClass` wants "java/lang/String" where callers write "java.lang.String". Since each
// dot becomes a slash, a nested class has to be given with `$`, as in "android.os.Build$VERSION".
std::string slashed(std::string name) {
    std::replace(name.begin(), name.end(), '.', '/');
    return name;
}

// Java strings are made from UTF-16, never from bytes handed to NewStringUTF:
// a setting's text need not be modified UTF-8 (a NUL, a character beyond the
// BMP), and a malformed byte becomes U+FFFD instead of a JNI abort.
std::u16string utf16Of(std::string_view text) {
    std::u16string out;
    // The byte count is an upper bound for the UTF-16 units: a sequence of one to three bytes
    // gives one unit, four bytes give two, and a rejected byte gives one.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // `length` stays 0 for a byte that cannot start a sequence (a continuation byte, or 0xF8
        // and above), which makes `whole` false below. `least` is the smallest code that needs
        // this many bytes, so that longer spellings of smaller codes are refused.
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80U) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0U) == 0xC0U) {
            length = 2;
            code = lead & 0x1FU;
            least = 0x80;
        } else if ((lead & 0xF0U) == 0xE0U) {
            length = 3;
            code = lead & 0x0FU;
            least = 0x800;
        } else if ((lead & 0xF8U) == 0xF0U) {
            length = 4;
            code = lead & 0x07U;
            least = 0x10000;
        }
        bool whole = length != 0 && i + length <= text.size();
        // Adds six bits for each continuation byte and stops at the first byte that is not one.
        // For E2 82 AC, `code` goes from 0x02 to 0x82 to 0x20AC.
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0U) == 0x80U;
            code = (code << 6U) | (next & 0x3FU);
        }
        // Refuses cut-off, overlong, out-of-range and surrogate codes. Only the lead byte is
        // skipped, so decoding resumes at the very next byte and a good character after a broken
        // one is kept. C0 80 decodes to 0, below `least` 0x80, and gives two U+FFFD: one for C0,
        // then one for the stray 80.
        if (!whole || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // Codes beyond the BMP need a surrogate pair. 0x1F600 less 0x10000 is 0xF600; its upper
        // bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800U + (code >> 10U)));
            out.push_back(static_cast<char16_t>(0xDC00U + (code & 0x3FFU)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

// Writes one code point in the shortest form: 0xFFFD becomes EF BF BD. It does not check for
// surrogates or range, so `utf8Of` must replace lone surrogates before calling it.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0U | (code >> 6U)));
        out.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0U | (code >> 12U)));
        out.push_back(static_cast<char>(0x80U | ((code >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
    } else {
        out.push_back(static_cast<char>(0xF0U | (code >> 18U)));
        out.push_back(static_cast<char>(0x80U | ((code >> 12U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80U | ((code >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
    }
}

// A lone surrogate becomes U+FFFD.
std::string utf8Of(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate counts as a pair only if a low one follows; the extra `++i` then steps
        // over that second unit. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10U) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace

// A call's arguments as JNI values; the strings made for it are deleted with it.
class JniJavaBridge::Arguments {
public:
    // Stops at the first argument that cannot be converted, with the reason logged and `ok` still
    // false, so callers must test `ok` before using `values`. The object has to outlive the Java
    // call, since it owns the strings that `values` points to.
    Arguments(JniJavaBridge& bridge, const std::vector<JavaArg>& args, const std::string& what) {
        for (const JavaArg& arg : args) {
            jvalue value{};
            if (const auto* text = std::get_if<std::string>(&arg)) {
                jstring made = bridge.newString(*text);
                if (made == nullptr) {
                    if (!bridge.threw(what)) {
                        bridge.fail(what + ": cannot make a Java string");
                    }
                    return;
                }
                strings_.emplace_back(bridge.env_, made);
                value.l = made;
                isString.push_back(true);
            } else {
                const JavaHandle handle = std::get<JavaHandle>(arg);
                // The reference is borrowed from `handles_` and is not deleted here. Handle 0 is a
                // deliberate Java null and passes; any other number without an entry is an error.
                value.l = bridge.lookUp(handle);
                if (handle != 0 && value.l == nullptr) {
                    bridge.fail(what + ": an argument is no live handle");
                    return;
                }
                isString.push_back(false);
            }
            values.push_back(value);
        }
        ok = true;
    }

    bool ok = false;
    std::vector<jvalue> values;
    // Runs in step with `values`. A `jvalue` does not tell what it holds, and `findMember` matches
    // strings and handles by different tests.
    std::vector<bool> isString;

private:
    std::vector<Local> strings_;
};

// Can finish without being ready: each failed lookup leaves its member null, and `ready_` is
// worked out once from all of them. Errors are logged, not thrown, and the later calls then fail
// one by one.
JniJavaBridge::JniJavaBridge(JNIEnv* env, jobject activity, Log& log) : env_(env), log_(log) {
    if (env_ == nullptr) {
        log_.error("bridge: no Java environment; every call will fail");
        return;
    }
    // The local reference dies with the lambda, so a class needed later as an object is promoted
    // to a global one. Only `Class`, `String` and `Void.TYPE` are; for the other classes the
    // method ids are enough, as core classes are not unloaded.
    const auto globalClass = [&](const char* name) -> jclass {
        Local local(env_, env_->FindClass(name));
        if (threw(std::string("looking up ") + name)) {
            return nullptr;
        }
        return static_cast<jclass>(env_->NewGlobalRef(local.get()));
    };
    const auto method = [&](jclass owner, const char* name, const char* signature) -> jmethodID {
        // A class that was not found arrives here as null. It must not reach `GetMethodID`, and
        // its failure has already been logged.
        if (owner == nullptr) {
            return nullptr;
        }
        jmethodID id = env_->GetMethodID(owner, name, signature);
        return threw(std::string("looking up ") + name) ? nullptr : id;
    };
    classClass_ = globalClass("java/lang/Class");
    stringClass_ = globalClass("java/lang/String");
    {
        // `Throwable` comes before the other reflection classes because `threw` uses
        // `throwableText_` to describe an exception. Until it is set, failures are logged with a
        // general text only.
        Local throwable(env_, env_->FindClass("java/lang/Throwable"));
        if (!threw("looking up java/lang/Throwable")) {
            throwableText_ = method(throwable.as<jclass>(), "toString", "()Ljava/lang/String;");
        }
        Local reflectedMethod(env_, env_->FindClass("java/lang/reflect/Method"));
        if (!threw("looking up java/lang/reflect/Method")) {
            methodName_ = method(reflectedMethod.as<jclass>(), "getName", "()Ljava/lang/String;");
            methodParameters_ = method(reflectedMethod.as<jclass>(), "getParameterTypes", "()[Ljava/lang/Class;");
            methodReturnType_ = method(reflectedMethod.as<jclass>(), "getReturnType", "()Ljava/lang/Class;");
            methodModifiers_ = method(reflectedMethod.as<jclass>(), "getModifiers", "()I");
        }
        Local reflectedConstructor(env_, env_->FindClass("java/lang/reflect/Constructor"));
        if (!threw("looking up java/lang/reflect/Constructor")) {
            constructorParameters_ =
                method(reflectedConstructor.as<jclass>(), "getParameterTypes", "()[Ljava/lang/Class;");
        }
        Local reflectedField(env_, env_->FindClass("java/lang/reflect/Field"));
        if (!threw("looking up java/lang/reflect/Field")) {
            fieldType_ = method(reflectedField.as<jclass>(), "getType", "()Ljava/lang/Class;");
            fieldModifiers_ = method(reflectedField.as<jclass>(), "getModifiers", "()I");
        }
        Local voidClass(env_, env_->FindClass("java/lang/Void"));
        if (!threw("looking up java/lang/Void")) {
            // `Void.TYPE` is the class object of the keyword `void`, not of `java.lang.Void`. It
            // is what `getReturnType` gives for a method that returns nothing, and `findMember`
            // compares against it.
            jfieldID type = env_->GetStaticFieldID(voidClass.as<jclass>(), "TYPE", "Ljava/lang/Class;");
            if (!threw("looking up Void.TYPE")) {
                Local voidType(env_, env_->GetStaticObjectField(voidClass.as<jclass>(), type));
                if (!threw("reading Void.TYPE")) {
                    voidType_ = static_cast<jclass>(env_->NewGlobalRef(voidType.get()));
                }
            }
        }
    }
    getMethods_ = method(classClass_, "getMethods", "()[Ljava/lang/reflect/Method;");
    getConstructors_ = method(classClass_, "getConstructors", "()[Ljava/lang/reflect/Constructor;");
    getField_ = method(classClass_, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
    isPrimitive_ = method(classClass_, "isPrimitive", "()Z");
    ready_ = classClass_ != nullptr && stringClass_ != nullptr && voidType_ != nullptr && throwableText_ != nullptr &&
             methodName_ != nullptr && methodParameters_ != nullptr && methodReturnType_ != nullptr &&
             methodModifiers_ != nullptr && constructorParameters_ != nullptr && fieldType_ != nullptr &&
             fieldModifiers_ != nullptr && getMethods_ != nullptr && getConstructors_ != nullptr &&
             getField_ != nullptr && isPrimitive_ != nullptr;
    if (!ready_) {
        log_.error("bridge: Java's reflection is out of reach; every call will fail");
        return;
    }

    // The share sheet finds the activity by name, through our holder class.
    Local holder(env_, env_->FindClass(slashed(kActivityHolderClass).c_str()));
    // `ready_` is already true here, so a missing holder class or field costs only the activity's
    // publication; other calls still work.
    if (threw(std::string("looking up the activity holder ") + kActivityHolderClass)) {
        return;
    }
    jfieldID current = env_->GetStaticFieldID(holder.as<jclass>(), kCurrentActivityField, "Landroid/app/Activity;");
    if (threw(std::string("looking up ") + kActivityHolderClass + "." + kCurrentActivityField)) {
        return;
    }
    env_->SetStaticObjectField(holder.as<jclass>(), current, activity);
    // The result is not needed, but the call is: it clears an exception that the store may have
    // left pending.
    threw(std::string("setting ") + kActivityHolderClass + "." + kCurrentActivityField);
}

// Deletes the global references of handles nobody released, then the three class references. These
// are JNI calls on `env_`, so the bridge must be destroyed on the thread that `env_` belongs to
// and while the JVM still runs.
JniJavaBridge::~JniJavaBridge() {
    if (env_ == nullptr) {
        return;
    }
    for (const auto& [handle, ref] : handles_) {
        env_->DeleteGlobalRef(ref);
    }
    for (jobject ref :
         {static_cast<jobject>(classClass_), static_cast<jobject>(stringClass_), static_cast<jobject>(voidType_)}) {
        if (ref != nullptr) {
            env_->DeleteGlobalRef(ref);
        }
    }
}

bool JniJavaBridge::threw(const std::string& what) {
    if (!env_->ExceptionCheck()) {
        return false;
    }
    // The order matters: the exception is fetched first, since clearing it would lose it, and
    // cleared before `toString` is called, since Java methods must not be called while one is
    // pending. If `toString` throws as well, that second exception is dropped and the general text
    // is logged.
    Local thrown(env_, env_->ExceptionOccurred());
    env_->ExceptionClear();
    std::string text = "a Java exception";
    if (thrown.get() != nullptr && throwableText_ != nullptr) {
        Local described(env_, env_->CallObjectMethod(thrown.get(), throwableText_));
        if (env_->ExceptionCheck()) {
            env_->ExceptionClear();
        } else {
            text = stringOf(described.as<jstring>());
        }
    }
    log_.error("bridge: " + what + ": " + text);
    return true;
}

// For failures with no Java exception behind them; where both are possible, callers try `threw`
// first and log here only if it found nothing.
bool JniJavaBridge::fail(const std::string& what) {
    log_.error("bridge: " + what);
    return false;
}

// Takes over `local` on every path, so the caller must not use or delete it afterwards. A Java
// null is a success with handle 0, while an empty optional means failure.
std::optional<JavaHandle> JniJavaBridge::keep(jobject local, const std::string& what) {
    Local held(env_, local);
    if (local == nullptr) {
        return JavaHandle{0};
    }
    jobject global = env_->NewGlobalRef(local);
    if (global == nullptr) {
        if (!threw(what)) {
            fail(what + ": no room for another reference");
        }
        return std::nullopt;
    }
    // Numbers only go up and are not given again after a release, so an old handle cannot come to
    // mean a newer object. Starting at 1 keeps 0 free for null.
    const JavaHandle handle = next_++;
    handles_.emplace(handle, global);
    return handle;
}

// The result is lent by `handles_`: it must not be deleted and ends with the handle's release.
// Handle 0 and unknown handles both give null, so a caller that must tell them apart checks the
// number.
jobject JniJavaBridge::lookUp(JavaHandle handle) const {
    const auto found = handles_.find(handle);
    return found != handles_.end() ? found->second : nullptr;
}

// Returns a local reference that the caller must own. On failure it is null, possibly with an
// exception pending, so callers have to run `threw` before their next JNI call.
jstring JniJavaBridge::newString(const std::string& utf8) {
    const std::u16string units = utf16Of(utf8);
    return env_->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

// A null string and a failed read both give an empty text. The length is in UTF-16 units, and the
// region is copied into our own buffer, so nothing has to be given back to the JVM.
std::string JniJavaBridge::stringOf(jstring text) {
    if (text == nullptr) {
        return {};
    }
    std::u16string units(static_cast<std::size_t>(env_->GetStringLength(text)), u'\0');
    env_->GetStringRegion(text, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar*>(units.data()));
    if (env_->ExceptionCheck()) {
        env_->ExceptionClear();
        return {};
    }
    return utf8Of(units);
}

// Works in two passes: the first collects the public members that have the right name, kind and
// result and can take the arguments; the second picks the most specific of them. For a
// constructor, `name` and `result` are not used in the choice.
jobject JniJavaBridge::findMember(jclass owner, Member member, const std::string& name, const Arguments& args,
                                  JavaResult result, const std::string& what) {
    const bool isConstructor = member == Member::Constructor;
    // Any failure to ask counts as "does not fit": the exception is cleared.
    const auto isPrimitive = [&](jobject type) {
        const bool primitive = env_->CallBooleanMethod(type, isPrimitive_) == JNI_TRUE;
        return threw(what) || primitive;
    };
    const auto parameterAt = [&](jobjectArray parameters, jsize i) {
        Local type(env_, env_->GetObjectArrayElement(parameters, i));
        threw(what);
        return type;
    };
    // Each argument can be passed as that parameter.
    const auto takes = [&](jobjectArray parameters) {
        // A string fits a parameter of type `String` or of a supertype such as `CharSequence` or
        // `Object`. A null fits every type that is not primitive, and another object fits if it is
        // an instance of the type. Values are not unboxed: an `Integer` object does not fit an
        // `int`.
        if (env_->GetArrayLength(parameters) != static_cast<jsize>(args.values.size())) {
            return false;
        }
        for (jsize i = 0; i < static_cast<jsize>(args.values.size()); ++i) {
            Local type = parameterAt(parameters, i);
            const jobject value = args.values[static_cast<std::size_t>(i)].l;
            const bool fits = type.get() != nullptr &&
                              (args.isString[static_cast<std::size_t>(i)]
                                   ? env_->IsAssignableFrom(stringClass_, type.as<jclass>()) == JNI_TRUE
                               : value == nullptr ? !isPrimitive(type.get())
                                                  : env_->IsInstanceOf(value, type.as<jclass>()) == JNI_TRUE);
            if (!fits) {
                return false;
            }
        }
        return true;
    };
    // Each of a's parameters can be passed as b's.
    const auto atLeastAsSpecific = [&](jobjectArray a, jobjectArray b) {
        // Both lists have the same length, because each candidate has already passed the count
        // check in `takes`; that is why `b` can be read with the indexes of `a`.
        for (jsize i = 0; i < env_->GetArrayLength(a); ++i) {
            Local left = parameterAt(a, i);
            Local right = parameterAt(b, i);
            if (left.get() == nullptr || right.get() == nullptr ||
                env_->IsAssignableFrom(left.as<jclass>(), right.as<jclass>()) != JNI_TRUE) {
                return false;
            }
        }
        return true;
    };

    Local all(env_, env_->CallObjectMethod(owner, isConstructor ? getConstructors_ : getMethods_));
    if (threw(what) || all.get() == nullptr) {
        return nullptr;
    }
    // The two vectors are parallel: entry i of one belongs to entry i of the other. Entries that
    // do not fit are deleted at the end of their turn, which keeps a class with many methods from
    // filling the JVM's limited room for local references.
    std::vector<Local> fitting;
    std::vector<Local> fittingParameters;
    const jsize count = env_->GetArrayLength(all.as<jobjectArray>());
    for (jsize i = 0; i < count; ++i) {
        Local entry(env_, env_->GetObjectArrayElement(all.as<jobjectArray>(), i));
        if (threw(what)) {
            return nullptr;
        }
        if (!isConstructor) {
            Local entryName(env_, env_->CallObjectMethod(entry.get(), methodName_));
            if (threw(what)) {
                return nullptr;
            }
            if (stringOf(entryName.as<jstring>()) != name) {
                continue;
            }
            const jint modifiers = env_->CallIntMethod(entry.get(), methodModifiers_);
            if (threw(what)) {
                return nullptr;
            }
            if (((modifiers & kStaticModifier) != 0) != (member == Member::StaticMethod)) {
                continue;
            }
            Local returned(env_, env_->CallObjectMethod(entry.get(), methodReturnType_));
            if (threw(what)) {
                return nullptr;
            }
            const bool returnsVoid = env_->IsSameObject(returned.get(), voidType_) == JNI_TRUE;
            // The result kind has to match because the caller later picks the void or the object
            // form of the JNI call by it. A method returning `boolean` is passed over either way:
            // it is not void, and its result is no object.
            if (returnsVoid != (result == JavaResult::None) || (!returnsVoid && isPrimitive(returned.get()))) {
                continue;
            }
        }
        Local parameters(
            env_, env_->CallObjectMethod(entry.get(), isConstructor ? constructorParameters_ : methodParameters_));
        if (threw(what)) {
            return nullptr;
        }
        if (parameters.get() != nullptr && takes(parameters.as<jobjectArray>())) {
            fitting.push_back(std::move(entry));
            fittingParameters.push_back(std::move(parameters));
        }
    }
    const char* kind = isConstructor ? "constructor" : member == Member::StaticMethod ? "static method" : "method";
    if (fitting.empty()) {
        fail(what + ": no public " + kind + " takes " + std::to_string(args.values.size()) + " such arguments" +
             (isConstructor || result == JavaResult::Object ? "" : " and returns nothing"));
        return nullptr;
    }
    // The winner must be at least as specific as every other candidate. For one string,
    // `f(CharSequence)` beats `f(Object)`. For two strings, `f(CharSequence, Object)` and
    // `f(Object, CharSequence)` beat each other in one place each, so neither wins and the call
    // fails. With identical parameter lists the first one listed is taken.
    for (std::size_t i = 0; i < fitting.size(); ++i) {
        bool best = true;
        for (std::size_t j = 0; j < fitting.size() && best; ++j) {
            best = i == j ||
                   atLeastAsSpecific(fittingParameters[i].as<jobjectArray>(), fittingParameters[j].as<jobjectArray>());
        }
        if (best) {
            // Only the winner's reference passes to the caller; the rest are deleted with the
            // vectors.
            return fitting[i].release();
        }
    }
    fail(what + ": more than one public " + kind + " takes these arguments");
    return nullptr;
}

std::optional<JavaHandle> JniJavaBridge::classHandle(const std::string& className) {
    const std::string what = "class " + className;
    if (!ready_) {
        fail(what + ": the bridge did not start");
        return std::nullopt;
    }
    jclass found = env_->FindClass(slashed(className).c_str());
    if (threw(what)) {
        return std::nullopt;
    }
    return keep(found, what);
}

std::optional<JavaHandle> JniJavaBridge::newObject(const std::string& className, const std::vector<JavaArg>& args) {
    const std::string what = "new " + className;
    if (!ready_) {
        fail(what + ": the bridge did not start");
        return std::nullopt;
    }
    Local javaClass(env_, env_->FindClass(slashed(className).c_str()));
    if (threw(what)) {
        return std::nullopt;
    }
    const Arguments values(*this, args, what);
    if (!values.ok) {
        return std::nullopt;
    }
    // The reflected constructor serves only to get the id; the object is then made with the same
    // `values` that the choice was based on.
    Local constructor(
        env_, findMember(javaClass.as<jclass>(), Member::Constructor, "<init>", values, JavaResult::Object, what));
    if (constructor.get() == nullptr) {
        return std::nullopt;
    }
    jmethodID id = env_->FromReflectedMethod(constructor.get());
    if (threw(what)) {
        return std::nullopt;
    }
    jobject made = env_->NewObjectA(javaClass.as<jclass>(), id, values.values.data());
    if (threw(what)) {
        return std::nullopt;
    }
    return keep(made, what);
}

// Sets `value` only when it returns true, and the caller then owns that local reference. `string`
// asks for a check that the object read is a `String`; a null field passes this check too.
bool JniJavaBridge::staticField(JavaHandle javaClass, const std::string& field, bool string, const std::string& what,
                                jobject& value) {
    jobject owner = lookUp(javaClass);
    // `owner` is cast to `jclass` further down, so a handle to an ordinary object has to be turned
    // away first.
    if (owner == nullptr || env_->IsInstanceOf(owner, classClass_) != JNI_TRUE) {
        fail(what + ": read from no live class handle");
        return false;
    }
    Local name(env_, newString(field));
    if (threw(what) || name.get() == nullptr) {
        return false;
    }
    Local reflected(env_, env_->CallObjectMethod(owner, getField_, name.get()));
    if (threw(what) || reflected.get() == nullptr) {
        return false;
    }
    const jint modifiers = env_->CallIntMethod(reflected.get(), fieldModifiers_);
    if (threw(what)) {
        return false;
    }
    Local type(env_, env_->CallObjectMethod(reflected.get(), fieldType_));
    if (threw(what)) {
        return false;
    }
    const bool primitive = env_->CallBooleanMethod(type.get(), isPrimitive_) == JNI_TRUE;
    if (threw(what)) {
        return false;
    }
    // Must come before the read: `GetStaticObjectField` requires the id of a static field that
    // holds a reference, and JNI does not promise to check this itself.
    if ((modifiers & kStaticModifier) == 0 || primitive) {
        fail(what + (primitive ? ": the field holds no object" : ": the field is not static"));
        return false;
    }
    jfieldID id = env_->FromReflectedField(reflected.get());
    if (threw(what)) {
        return false;
    }
    Local read(env_, env_->GetStaticObjectField(static_cast<jclass>(owner), id));
    if (threw(what)) {
        return false;
    }
    if (string && read.get() != nullptr && env_->IsInstanceOf(read.get(), stringClass_) != JNI_TRUE) {
        fail(what + ": the field holds no string");
        return false;
    }
    value = read.release();
    return true;
}

std::optional<std::string> JniJavaBridge::staticStringField(JavaHandle javaClass, const std::string& field) {
    const std::string what = "static field " + field;
    if (!ready_) {
        fail(what + ": the bridge did not start");
        return std::nullopt;
    }
    jobject read = nullptr;
    if (!staticField(javaClass, field, true, what, read)) {
        return std::nullopt;
    }
    Local value(env_, read);
    // A field that holds null reads as an empty string, not as a failure.
    return stringOf(value.as<jstring>());
}

std::optional<JavaHandle> JniJavaBridge::staticObjectField(JavaHandle javaClass, const std::string& field) {
    const std::string what = "static field " + field;
    if (!ready_) {
        fail(what + ": the bridge did not start");
        return std::nullopt;
    }
    jobject value = nullptr;
    if (!staticField(javaClass, field, false, what, value)) {
        return std::nullopt;
    }
    return keep(value, what);
}

// The common path of `call` and `callStatic`. An empty optional means failure; handle 0 means
// success with either no result or a Java null.
std::optional<JavaHandle> JniJavaBridge::invoke(JavaHandle targetHandle, bool isStatic, const std::string& method,
                                                const std::vector<JavaArg>& args, JavaResult result) {
    const std::string what = (isStatic ? "static call " : "call ") + method;
    if (!ready_) {
        fail(what + ": the bridge did not start");
        return std::nullopt;
    }
    jobject target = lookUp(targetHandle);
    if (target == nullptr) {
        fail(what + (targetHandle == 0 ? ": made on null" : ": made on no live handle"));
        return std::nullopt;
    }
    // Only the static form asks for a class. A class handle given to `call` is treated as an
    // object, so the methods searched are those of `java.lang.Class` itself.
    if (isStatic && env_->IsInstanceOf(target, classClass_) != JNI_TRUE) {
        fail(what + ": made on an object, not a class");
        return std::nullopt;
    }
    const Arguments values(*this, args, what);
    if (!values.ok) {
        return std::nullopt;
    }
    // An instance call searches the object's runtime class, which may offer more than the type it
    // was declared with. `ownClass` has to stay alive as long as `owner` is used; in a static call
    // `owner` is the handle's own global reference.
    Local ownClass(env_, isStatic ? nullptr : env_->GetObjectClass(target));
    const auto owner = isStatic ? static_cast<jclass>(target) : ownClass.as<jclass>();
    Local reflected(env_,
                    findMember(owner, isStatic ? Member::StaticMethod : Member::Method, method, values, result, what));
    if (reflected.get() == nullptr) {
        return std::nullopt;
    }
    jmethodID id = env_->FromReflectedMethod(reflected.get());
    if (threw(what)) {
        return std::nullopt;
    }
    if (result == JavaResult::None) {
        if (isStatic) {
            env_->CallStaticVoidMethodA(owner, id, values.values.data());
        } else {
            env_->CallVoidMethodA(target, id, values.values.data());
        }
        if (threw(what)) {
            return std::nullopt;
        }
        return JavaHandle{0};
    }
    jobject out = isStatic ? env_->CallStaticObjectMethodA(owner, id, values.values.data())
                           : env_->CallObjectMethodA(target, id, values.values.data());
    if (threw(what)) {
        Local dropped(env_, out);
        return std::nullopt;
    }
    return keep(out, what);
}

std::optional<JavaHandle> JniJavaBridge::call(JavaHandle object, const std::string& method,
                                              const std::vector<JavaArg>& args, JavaResult result) {
    return invoke(object, false, method, args, result);
}

std::optional<JavaHandle> JniJavaBridge::callStatic(JavaHandle javaClass, const std::string& method,
                                                    const std::vector<JavaArg>& args, JavaResult result) {
    return invoke(javaClass, true, method, args, result);
}

void JniJavaBridge::release(JavaHandle handle) {
    // An unknown or already released handle, and 0, are ignored. With no Java environment the map
    // is empty, so `env_` is not touched.
    const auto found = handles_.find(handle);
    if (found == handles_.end()) {
        return;
    }
    env_->DeleteGlobalRef(found->second);
    handles_.erase(found);
}

}  // namespace quibbix
