// SPDX-License-Identifier: MIT
// Windows only: the fax library's own std::__throw_length_error.
//
// TarnFax.dll links libstdc++ statically. The codec's std::vector reports a
// size beyond max_size() through std::__throw_length_error, and libstdc++'s
// copy of it builds a std::length_error, whose message is a std::string: that
// one function draws libstdc++'s string and exception classes, some 80 KB,
// into a library of 15 KB of code. Here a buffer that cannot grow, for
// whatever reason, is running out of memory: the codec turns every exception
// into EncodeStatus::NoMemory and faxSave catches std::bad_alloc as
// ERR_NO_MEMORY, so throwing std::bad_alloc gives the same results and needs
// no string. Linked before libstdc++, this definition is the one used.
#include <new>

namespace std {

[[noreturn]] void __throw_length_error(const char*) { throw std::bad_alloc(); }

}  // namespace std
