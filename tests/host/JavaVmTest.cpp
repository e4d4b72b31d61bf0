// Our JNI VM and environment as native code sees them: references, misses with pending
// exceptions, static calls decoded by signature, strings, attach outcomes, unsupported functions.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "engine/platform/Journal.h"
#include "host/jni/JavaPart.h"

namespace host {
namespace {

// Drives a JavaPart through its JNI function table and judges it by return values, the pending
// exception, counts of live references and log lines in the journal. Tests that call Java methods
// first register a handler under a name and signature with part.define, then look up the class and
// method id through env and make the call. Several finish by deleting their references and
// expecting a count of zero, so a leak inside the VM shows up. The journal is one shared instance,
// so the fixture empties it around a test.
constexpr const char* kClass = "com/kelto/vexa/FSAds";

// GoogleTest builds a new fixture, and with it a new part, for each test, so handlers defined on
// one part belong to that test.
class JavaVmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the test body runs, so logged() cannot match a line left by an earlier
        // test in the same process.
        engine::Journal::instance().clear();
        engine::Journal::instance().setEnabled(true);
        part.install();
    }
    void TearDown() override {
        engine::Journal::instance().setEnabled(false);
        engine::Journal::instance().clear();
    }

    // Searches the journal's raw JSON lines, so text must be spelled as it is escaped there: a
    // quote in a message has to be given as backslash and quote. Both the log marker and the text
    // must be in the same line.
    bool logged(const std::string& text) const {
        for (const std::string& line : engine::Journal::instance().lines()) {
            if (line.find("\"kind\":\"log\"") != std::string::npos && line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    JavaPart part;
    // Must stay below part: members are initialised in order of declaration and this one reads
    // part. It is fetched before SetUp runs install().
    JNIEnv* env = part.vm().env();
};

TEST_F(JavaVmTest, ACallThatDeletesItsReferencesLeavesNoneLive) {
    part.installRecord({});
    jclass cls = env->FindClass(kClass);
    jmethodID encrypt = env->GetStaticMethodID(
        cls, "Encrypt", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    ASSERT_NE(encrypt, nullptr);
    jstring plain = env->NewStringUTF("secret");
    jstring key1 = env->NewStringUTF("k1");
    jstring key2 = env->NewStringUTF("k2");
    auto result = static_cast<jstring>(env->CallStaticObjectMethod(cls, encrypt, plain, key1, key2));
    // The class, the three argument strings and the result make five. The method id is not a
    // reference and is not counted.
    EXPECT_EQ(part.liveLocalRefs(), 5u);

    const char* chars = env->GetStringUTFChars(result, nullptr);
    EXPECT_STREQ(chars, "enc:secret");
    // The character buffer is counted apart from the references and lives until
    // ReleaseStringUTFChars gets the same pointer back.
    EXPECT_EQ(part.vm().liveStringBuffers(), 1u);
    env->ReleaseStringUTFChars(result, chars);
    // The casts give the braced list one element type; without them the mix of jclass and jstring
    // would not compile.
    for (jobject ref : {static_cast<jobject>(cls), static_cast<jobject>(plain), static_cast<jobject>(key1),
                        static_cast<jobject>(key2), static_cast<jobject>(result)}) {
        env->DeleteLocalRef(ref);
    }
    EXPECT_EQ(part.liveLocalRefs(), 0u);
    EXPECT_EQ(part.vm().liveStringBuffers(), 0u);
}

TEST_F(JavaVmTest, FramesFreeTheirReferencesAndKeepTheResult) {
    jstring outer = env->NewStringUTF("outer");
    ASSERT_EQ(env->PushLocalFrame(4), JNI_OK);
    env->NewStringUTF("dropped");
    // The argument is evaluated before the pop, so "kept" is created inside the frame that is
    // about to go. PopLocalFrame has to hand back a reference valid in the outer frame.
    jobject kept = env->PopLocalFrame(env->NewStringUTF("kept"));
    // Only outer and the carried-over result remain; "dropped" went with its frame though nobody
    // deleted it.
    EXPECT_EQ(part.liveLocalRefs(), 2u);
    EXPECT_EQ(env->GetStringUTFLength(static_cast<jstring>(kept)), 4);
    // A second reference to the same object, which counts by itself and needs its own
    // DeleteLocalRef.
    jobject again = env->NewLocalRef(outer);
    EXPECT_TRUE(env->IsSameObject(again, outer));
    EXPECT_FALSE(env->IsSameObject(kept, outer));
    EXPECT_TRUE(env->IsSameObject(nullptr, nullptr));
    for (jobject ref : {static_cast<jobject>(outer), kept, again}) env->DeleteLocalRef(ref);
    EXPECT_EQ(part.liveLocalRefs(), 0u);
    EXPECT_EQ(env->PushLocalFrame(-1), JNI_ERR);
}

TEST_F(JavaVmTest, TooManyLiveReferencesAreReportedUnlessCapacityWasAsked) {
    std::vector<jstring> refs;
    // Twenty references fill this capacity exactly without a report; the twenty-first is the first
    // over it. Going over is only logged: the reference is still made and is deleted with the
    // others.
    EXPECT_EQ(env->EnsureLocalCapacity(20), JNI_OK);
    for (int i = 0; i < 20; ++i) refs.push_back(env->NewStringUTF("x"));
    EXPECT_FALSE(logged("local references in a frame made for"));
    refs.push_back(env->NewStringUTF("one too many"));
    EXPECT_TRUE(logged("NewStringUTF: 21 local references in a frame made for 20"));
    for (jstring ref : refs) env->DeleteLocalRef(ref);
}

TEST_F(JavaVmTest, MissesReturnNullWithAPendingException) {
    // The handler is empty because it is never called; the entry exists so that "known" is found
    // by name but missed with another signature.
    part.define("known", "()V", {});
    jclass cls = env->FindClass(kClass);
    // The lookups are lambdas so that each runs inside the loop, after the previous exception was
    // cleared. The case that makes the class unavailable must stay last, since it changes the VM
    // for whatever follows.
    const struct {
        const char* name;
        std::function<void*()> lookup;
        std::string exception;
    } cases[] = {
        {"other class", [&] { return env->FindClass("java/lang/String"); }, "java.lang.NoClassDefFoundError: java/lang/String"},
        {"unknown method", [&] { return env->GetStaticMethodID(cls, "unknown", "()V"); }, "java.lang.NoSuchMethodError: unknown"},
        {"other signature", [&] { return env->GetStaticMethodID(cls, "known", "(I)V"); }, "java.lang.NoSuchMethodError: known"},
        {"class gone", [&] { part.vm().setClassAvailable(false); return env->FindClass(kClass); }, "java.lang.NoClassDefFoundError: com/kelto/vexa/FSAds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lookup(), nullptr);
        EXPECT_TRUE(env->ExceptionCheck());
        // The exception's class is written with dots, while the message keeps the name as it was
        // asked for, slashes included.
        EXPECT_EQ(part.vm().pendingException(), c.exception);
        // ExceptionOccurred hands out a local reference of its own. Deleting it does not clear the
        // exception, so both steps are needed.
        jthrowable thrown = env->ExceptionOccurred();
        EXPECT_NE(thrown, nullptr);
        env->DeleteLocalRef(thrown);
        env->ExceptionClear();
        EXPECT_FALSE(env->ExceptionCheck());
        EXPECT_EQ(env->ExceptionOccurred(), nullptr);
    }
    env->DeleteLocalRef(cls);
    EXPECT_EQ(part.liveLocalRefs(), 0u);
}

TEST_F(JavaVmTest, DescribingAnExceptionLogsAndClearsIt) {
    EXPECT_EQ(env->FindClass("x/Y"), nullptr);
    env->ExceptionDescribe();
    EXPECT_FALSE(env->ExceptionCheck());
    // The escaped backslashes match the quotes around main as the JSON line stores them.
    EXPECT_TRUE(logged("Exception in thread \\\"main\\\" java.lang.NoClassDefFoundError: x/Y"));
}

// Every argument type once, so that each is read from the va_list or jvalue by its own code.
constexpr const char* kMixed = "(ZBCSIJFDLjava/lang/String;Ljava/lang/String;)I";

// Turns a variadic call into the va_list that the V form takes. Small arguments arrive promoted
// (jboolean, jbyte, jchar and jshort as int, jfloat as double), so the callee must read them by
// the signature.
jint callMixedV(JNIEnv* env, jclass cls, jmethodID id, ...) {
    va_list args;
    va_start(args, id);
    const jint result = env->CallStaticIntMethodV(cls, id, args);
    va_end(args);
    return result;
}

TEST_F(JavaVmTest, StaticCallsDecodeMixedArgumentsBySignature) {
    std::vector<JavaValue> seen;
    // The arguments are copied because a span owns nothing and seen is compared after the call has
    // returned.
    part.define("mixed", kMixed, [&](std::span<const JavaValue> args) -> JavaValue {
        seen.assign(args.begin(), args.end());
        return std::int32_t{-7};
    });
    jclass cls = env->FindClass(kClass);
    jmethodID id = env->GetStaticMethodID(cls, "mixed", kMixed);
    jstring text = env->NewStringUTF("h\xc3\xa9");
    const jboolean yes = JNI_TRUE;
    const jbyte byte = -5;
    const jchar ch = 0x20AC;
    const jshort shrt = -300;
    const jlong big = 1LL << 40;
    // Byte, char and short reach the handler widened to 32-bit integers, with the sign kept for -5
    // and -300, while the boolean stays a bool. A null string arrives as nullptr, not as an empty
    // string.
    const std::vector<JavaValue> expected = {true, std::int32_t{-5}, std::int32_t{0x20AC}, std::int32_t{-300},
                                             std::int32_t{123456}, std::int64_t{1LL << 40}, 1.5f, -2.25,
                                             std::string("h\xc3\xa9"), nullptr};
    jvalue array[10];
    // A jvalue is a union with no type tag, so each entry must be written through the member that
    // the signature names at that position.
    array[0].z = yes, array[1].b = byte, array[2].c = ch, array[3].s = shrt, array[4].i = 123456, array[5].j = big;
    array[6].f = 1.5f, array[7].d = -2.25, array[8].l = text, array[9].l = nullptr;
    const struct {
        const char* form;
        std::function<jint()> call;
    } forms[] = {
        // jni.h's C++ wrappers go through the V form, so call the variadic slot itself.
        {"...", [&] { return env->functions->CallStaticIntMethod(env, cls, id, yes, byte, ch, shrt, 123456, big, 1.5f, -2.25, text, nullptr); }},
        {"V", [&] { return callMixedV(env, cls, id, yes, byte, ch, shrt, 123456, big, 1.5f, -2.25, text, nullptr); }},
        {"A", [&] { return env->CallStaticIntMethodA(cls, id, array); }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        // Without this, a form that never reached the handler would pass on the arguments of the
        // form before it.
        seen.clear();
        EXPECT_EQ(f.call(), -7);
        EXPECT_EQ(seen, expected);
    }
    env->DeleteLocalRef(text);
    env->DeleteLocalRef(cls);
    EXPECT_EQ(part.liveLocalRefs(), 0u);
}

TEST_F(JavaVmTest, EachCallFamilyReturnsItsType) {
    part.define("z", "()Z", [](auto) -> JavaValue { return true; });
    part.define("i", "()I", [](auto) -> JavaValue { return std::int32_t{42}; });
    part.define("j", "()J", [](auto) -> JavaValue { return std::int32_t{9}; });  // widened to long
    part.define("f", "()F", [](auto) -> JavaValue { return 0.5f; });
    part.define("d", "()D", [](auto) -> JavaValue { return 0.25; });
    part.define("s", "()Ljava/lang/String;", [](auto) -> JavaValue { return std::string("text"); });
    part.define("n", "()Ljava/lang/String;", [](auto) -> JavaValue { return nullptr; });
    int voids = 0;
    part.define("v", "(I)V", [&](std::span<const JavaValue> args) -> JavaValue {
        // The handler adds its argument, so the variadic call and the array call with 3 each must
        // bring voids to 6; a lost or doubled call changes the sum.
        voids += std::get<std::int32_t>(args[0]);
        return {};
    });
    jclass cls = env->FindClass(kClass);
    // The variadic slots themselves: jni.h's C++ wrappers would take the V forms.
    const JNINativeInterface_& jni = *env->functions;
    const auto id = [&](const char* name, const char* sig) { return env->GetStaticMethodID(cls, name, sig); };
    EXPECT_EQ(jni.CallStaticBooleanMethod(env, cls, id("z", "()Z")), JNI_TRUE);
    EXPECT_EQ(jni.CallStaticIntMethod(env, cls, id("i", "()I")), 42);
    EXPECT_EQ(jni.CallStaticLongMethod(env, cls, id("j", "()J")), 9);
    EXPECT_EQ(jni.CallStaticFloatMethod(env, cls, id("f", "()F")), 0.5f);
    EXPECT_EQ(jni.CallStaticDoubleMethod(env, cls, id("d", "()D")), 0.25);
    // A null result creates no reference, so only text and cls need deleting below.
    EXPECT_EQ(jni.CallStaticObjectMethod(env, cls, id("n", "()Ljava/lang/String;")), nullptr);
    auto text = static_cast<jstring>(jni.CallStaticObjectMethod(env, cls, id("s", "()Ljava/lang/String;")));
    EXPECT_EQ(env->GetStringLength(text), 4);
    jni.CallStaticVoidMethod(env, cls, id("v", "(I)V"), 3);
    const jvalue three{.i = 3};
    env->CallStaticVoidMethodA(cls, id("v", "(I)V"), &three);
    EXPECT_EQ(voids, 6);
    env->DeleteLocalRef(text);
    env->DeleteLocalRef(cls);
    EXPECT_EQ(part.liveLocalRefs(), 0u);
}

TEST_F(JavaVmTest, AHandlerFailureBecomesAJavaExceptionAndAWrongAnswerTheDefault) {
    // The exception's what() text becomes the message of a java.lang.RuntimeException, and the
    // caller gets null.
    part.define("fails", "()Ljava/lang/String;", [](auto) -> JavaValue { throw std::runtime_error("no network"); });
    part.define("wrong", "()I", [](auto) -> JavaValue { return std::string("seven"); });
    jclass cls = env->FindClass(kClass);
    EXPECT_EQ(env->CallStaticObjectMethod(cls, env->GetStaticMethodID(cls, "fails", "()Ljava/lang/String;")), nullptr);
    EXPECT_EQ(part.vm().pendingException(), "java.lang.RuntimeException: no network");
    // Cleared here so that the later ExceptionCheck speaks only for the wrong-typed answer, which
    // must log and return 0 without raising anything.
    env->ExceptionClear();
    EXPECT_EQ(env->CallStaticIntMethod(cls, env->GetStaticMethodID(cls, "wrong", "()I")), 0);
    EXPECT_TRUE(logged("wrong ()I answered a string; its result type is int"));
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(cls);
}

TEST_F(JavaVmTest, StringsCountBytesAndUtf16Units) {
    const struct {
        const char* text;
        // The third text is a two-byte and a three-byte character: 5 bytes, 2 units. The fourth is
        // one character outside the 16-bit range, so it takes a surrogate pair. The last is the
        // two-byte form of the NUL character, which counts as one unit and does not end the
        // string.
        jsize bytes, units;
    } cases[] = {{"", 0, 0}, {"abc", 3, 3}, {"\xc3\xa9\xe2\x82\xac", 5, 2}, {"\xf0\x9f\x98\x80", 4, 2}, {"\xc0\x80", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        jstring s = env->NewStringUTF(c.text);
        EXPECT_EQ(env->GetStringUTFLength(s), c.bytes);
        EXPECT_EQ(env->GetStringLength(s), c.units);
        env->DeleteLocalRef(s);
    }
    EXPECT_EQ(env->NewStringUTF(nullptr), nullptr);
}

TEST_F(JavaVmTest, GetEnvAndAttachFollowTheThreadsState) {
    JavaVM* vm = part.vm().javaVM();
    JavaVM* fromEnv = nullptr;
    EXPECT_EQ(env->GetJavaVM(&fromEnv), JNI_OK);
    EXPECT_EQ(fromEnv, vm);
    void* got = nullptr;
    const auto getEnv = [&](jint version) {
        // Starts from a non-null value so that a later null proves GetEnv wrote it on failure.
        got = reinterpret_cast<void*>(1);
        return vm->GetEnv(&got, version);
    };

    EXPECT_EQ(getEnv(JNI_VERSION_1_4), JNI_OK);  // attached
    EXPECT_EQ(got, env);

    part.vm().setAttached(false);  // detached, then the attach succeeds
    EXPECT_EQ(getEnv(JNI_VERSION_1_4), JNI_EDETACHED);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(vm->AttachCurrentThread(&got, nullptr), JNI_OK);
    EXPECT_EQ(got, env);
    EXPECT_EQ(getEnv(JNI_VERSION_1_4), JNI_OK);

    EXPECT_EQ(vm->DetachCurrentThread(), JNI_OK);  // detached, and the attach fails
    part.vm().setAttachFails(true);
    EXPECT_EQ(getEnv(JNI_VERSION_1_4), JNI_EDETACHED);
    EXPECT_LT(vm->AttachCurrentThread(&got, nullptr), 0);
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(part.vm().attached());

    // Attached again first, so that the version alone decides the answers below. The highest
    // version is itself accepted; 0x12345 lies above it and is refused.
    part.vm().setAttached(true);  // the version is not supported
    part.vm().setHighestVersion(JNI_VERSION_1_2);
    EXPECT_EQ(getEnv(JNI_VERSION_1_4), JNI_EVERSION);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(getEnv(JNI_VERSION_1_2), JNI_OK);
    EXPECT_EQ(getEnv(0x12345), JNI_EVERSION);
}

using JavaVmDeathTest = JavaVmTest;

// EXPECT_DEATH runs its statement in a child process and matches stderr against a regular
// expression, so several aborts fit in one test. The wrapper for CallStaticShortMethod goes
// through the V slot, hence the V in its message, while NewObject is called on its own slot.
TEST_F(JavaVmDeathTest, AnUnsupportedFunctionAbortsNamingItself) {
    JavaVM* vm = part.vm().javaVM();
    EXPECT_DEATH(env->GetVersion(), "JNI function GetVersion is not served");
    EXPECT_DEATH(env->functions->NewObject(env, nullptr, nullptr, 1, 2), "JNI function NewObject is not served");
    EXPECT_DEATH(env->CallStaticShortMethod(nullptr, nullptr), "JNI function CallStaticShortMethodV is not served");
    EXPECT_DEATH(env->GetModule(nullptr), "JNI function GetModule is not served");
    EXPECT_DEATH(vm->DestroyJavaVM(), "JNI function DestroyJavaVM is not served");
}

TEST_F(JavaVmDeathTest, MisusedReferencesAndMethodsAbort) {
    part.define("text", "()Ljava/lang/String;", {});
    jclass cls = env->FindClass(kClass);
    jmethodID id = env->GetStaticMethodID(cls, "text", "()Ljava/lang/String;");
    jstring gone = env->NewStringUTF("gone");
    env->DeleteLocalRef(gone);
    // The reference was deleted in the parent, so each child starts with it already dead.
    EXPECT_DEATH(env->DeleteLocalRef(gone), "DeleteLocalRef: .*not a live");
    EXPECT_DEATH(env->GetStringUTFChars(gone, nullptr), "GetStringUTFChars: .*not live");
    EXPECT_DEATH(env->functions->CallStaticVoidMethod(env, cls, id), "CallStaticVoidMethod: text \\(\\)Ljava/lang/String; does not return void");
    // This reference is live but names a class. The cast goes through jobject because jclass and
    // jstring are siblings with no direct conversion.
    EXPECT_DEATH(env->GetStringUTFLength(static_cast<jstring>(static_cast<jobject>(cls))), "not a java.lang.String");
    // Removing the method makes the id held above stale. It must come after the void-call check,
    // which needs the id still valid to reach the return type.
    part.remove("text", "()Ljava/lang/String;");
    EXPECT_DEATH(env->CallStaticObjectMethod(cls, id), "not a method id");
    env->DeleteLocalRef(cls);
}

}  // namespace
}  // namespace host
