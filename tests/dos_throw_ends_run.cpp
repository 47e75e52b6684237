// For DOS programs that link shared sources which still throw (built with
// -fexceptions for that alone): a throw ends the run, as the DOS trap does,
// with the DOS entry's EndRunAfterOutputFailed (the console given back,
// status 1); nothing is ever caught. What the compiler's code of a throw, a
// catch and an unwinding names is defined here, and is never run but the
// throw.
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
void __cxa_throw(void*, void*, void (*)(void*)) { orvant::EndRunAfterOutputFailed(); }
void __cxa_rethrow() { orvant::EndRunAfterOutputFailed(); }
[[gnu::used]] void _Unwind_Resume(void*) { orvant::EndRunAfterOutputFailed(); }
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
