// For the one shared source that still holds a catch (level_list.cpp, built
// with -fexceptions on DOS for that alone, until its files' failures come
// back as results): nothing on DOS throws, so the catch is never entered;
// what the compiler's code of a catch and an unwinding names is defined
// here, and a throw, were one made, ends the run as a failed output does.
#include <cstddef>
#include <cwchar>

#include "base/trapped_failure.h"

extern "C" {
void* __cxa_allocate_exception(std::size_t) noexcept;
[[noreturn]] void __cxa_throw(void*, void*, void (*)(void*));
[[noreturn]] void __cxa_rethrow();
[[noreturn]] void _Unwind_Resume(void*);
void* __cxa_begin_catch(void*) noexcept;
void __cxa_end_catch();
int __gxx_personality_v0();
// The type information of what is thrown and caught: never read.
extern void* _ZTVN10__cxxabiv117__class_type_infoE[3];
extern void* _ZTVN10__cxxabiv120__si_class_type_infoE[3];
extern void* _ZTISt9exception[2];
extern void* _ZTISt9bad_alloc[3];
extern void* _ZTVSt9exception[5];
void _ZNSt9exceptionD2Ev();
}

void* __cxa_allocate_exception(std::size_t) noexcept {
    static char thrown[64];
    return thrown;
}
void __cxa_throw(void*, void*, void (*)(void*)) { orvant::FailForOutput(); }
void __cxa_rethrow() { orvant::FailForOutput(); }
[[gnu::used]] void _Unwind_Resume(void*) { orvant::FailForOutput(); }
void* __cxa_begin_catch(void*) noexcept { return nullptr; }
void __cxa_end_catch() {}
[[gnu::used]] int __gxx_personality_v0() { return 0; }
// The wide strings that command_words.cpp instantiates for Windows: never
// made on DOS.
wchar_t* wmemcpy(wchar_t* to, const wchar_t*, std::size_t) noexcept { return to; }
void* _ZTVN10__cxxabiv117__class_type_infoE[3] = {};
void* _ZTVN10__cxxabiv120__si_class_type_infoE[3] = {};
void* _ZTISt9exception[2] = {};
void* _ZTISt9bad_alloc[3] = {};
void* _ZTVSt9exception[5] = {};
void _ZNSt9exceptionD2Ev() {}
