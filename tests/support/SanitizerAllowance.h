#pragma once

// Under AddressSanitizer (built at -O0, every access checked, every allocation's call stack
// recorded) the same work takes several times as long, and padded frames make the same recursion
// need about twice the stack. Time and stack bounds aimed at real faults (a read measured at
// 78 s, a recursion without a limit) are widened by these factors there and stay far below them.
namespace sanitizer_allowance
{
#if defined (__SANITIZE_ADDRESS__)
inline constexpr bool underAddressSanitizer = true;
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer)
inline constexpr bool underAddressSanitizer = true;
 #else
inline constexpr bool underAddressSanitizer = false;
 #endif
#else
inline constexpr bool underAddressSanitizer = false;
#endif

inline constexpr int timeFactor = underAddressSanitizer ? 10 : 1;
inline constexpr int stackFactor = underAddressSanitizer ? 4 : 1;
}
