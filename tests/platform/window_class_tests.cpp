// SPDX-License-Identifier: MIT
// Registering and unregistering window classes.
#include "platform/linux/test_hooks.h"
#include "platform/window_test_fixture.h"

#include <cstring>
#include <string>

namespace tarn::test {
namespace {

using WindowClasses = WindowSystemTest;

TEST_F(WindowClasses, RegistrationRefusesIncompleteClasses) {
    struct Case {
        const char* what;
        bool passClass;
        LPCSTR name;
        WNDPROC procedure;
    };
    // Each row spoils one thing and leaves the rest valid, so the refusal can be put down to that
    // one thing.
    const Case cases[] = {
        {"no class", false, "TarnOther", recordingWindowProc},
        {"no name", true, nullptr, recordingWindowProc},
        {"empty name", true, "", recordingWindowProc},
        {"no procedure", true, "TarnOther", nullptr},
    };
    const int classesBefore = tarnWinClassCount();
    for (const Case& c : cases) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = c.procedure;
        windowClass.hInstance = instance();
        windowClass.lpszClassName = c.name;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(RegisterClassA(c.passClass ? &windowClass : nullptr), 0) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
    }
    // A refused registration must not leave a half-made class behind.
    EXPECT_EQ(tarnWinClassCount(), classesBefore);
}

TEST_F(WindowClasses, NameIsComparedWithoutCaseAndTogetherWithTheInstance) {
    // SetUp has already registered TEST_CLASS under instance(), so even the first spelling, which
    // is the exact one, is refused.
    for (const char* spelling : {"TarnTestWindow", "TARNTESTWINDOW", "tarntestwindow"}) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = recordingWindowProc;
        windowClass.hInstance = instance();
        windowClass.lpszClassName = spelling;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(RegisterClassA(&windowClass), 0) << spelling;
        EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS) << spelling;
    }

    // The same name under another instance is another class.
    int otherModule = 0;
    // The address of a local variable serves as a second instance handle, one that surely differs
    // from the main program's.
    const auto otherInstance = reinterpret_cast<HINSTANCE>(&otherModule);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = recordingWindowProc;
    windowClass.hInstance = otherInstance;
    windowClass.lpszClassName = TEST_CLASS;
    const ATOM otherAtom = RegisterClassA(&windowClass);
    ASSERT_NE(otherAtom, 0);

    // Asks for the class in yet another spelling. The window then reports the name as it was
    // registered, not as it was written here.
    const HWND window =
        CreateWindowExA(0, "tArNtEsTwInDoW", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, otherInstance, nullptr);
    ASSERT_NE(window, nullptr);
    TarnWinWindowInfo info{};
    ASSERT_TRUE(tarnWinGetWindowInfo(window, &info));
    EXPECT_STREQ(info.className, TEST_CLASS);
    EXPECT_EQ(info.instance, otherInstance);
    EXPECT_TRUE(DestroyWindow(window));

    // A class atom stands for its name.
    const auto byAtom = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(otherAtom));
    // byAtom points to no string: the atom's number itself is the pointer value, the form that
    // MAKEINTATOM produces.
    const HWND atomWindow =
        CreateWindowExA(0, byAtom, nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, otherInstance, nullptr);
    EXPECT_NE(atomWindow, nullptr);
    EXPECT_TRUE(DestroyWindow(atomWindow));

    // Both windows must be destroyed before this, since a class with windows cannot be
    // unregistered. The fixture only removes the class under instance(), so this second one has to
    // be removed here, or the class count would be off in TearDown.
    EXPECT_TRUE(UnregisterClassA("TARNTESTWINDOW", otherInstance));
    SetLastError(ERROR_SUCCESS);
    // TEST_CLASS is still registered under instance(), so this creation fails only if the lookup
    // compares the instance as well as the name.
    EXPECT_EQ(CreateWindowExA(0, TEST_CLASS, nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, otherInstance, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(WindowClasses, UnregisteringIsRefusedWhileWindowsExistAndForUnknownClasses) {
    const HWND window = createTestWindow();
    ASSERT_NE(window, nullptr);
    SetLastError(ERROR_SUCCESS);
    // The refusal must leave the class usable: a second window is made from it next, and TearDown
    // expects to unregister it.
    EXPECT_FALSE(UnregisterClassA(TEST_CLASS, instance()));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    // The class is still there, and stays while any of its windows does.
    const HWND second = createTestWindow();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(DestroyWindow(window));
    // One of the two windows is gone, but the other is enough for a refusal.
    EXPECT_FALSE(UnregisterClassA(TEST_CLASS, instance()));
    ASSERT_TRUE(DestroyWindow(second));
    // Unregistered once its last window is gone, by the fixture's TearDown.

    SetLastError(ERROR_SUCCESS);
    // Uses a name that was never registered, so the error must differ from the one for a class
    // still in use.
    EXPECT_FALSE(UnregisterClassA("TarnNoSuchClass", instance()));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

}  // namespace
}  // namespace tarn::test
