#pragma once
// Whether a test may run code under an address-space limit (RLIMIT_AS).
// AddressSanitizer reserves terabytes of address space for its shadow memory
// and aborts when it cannot map more, so a sanitizer build cannot run under
// such a limit at all; those tests skip there.
#if defined(__SANITIZE_ADDRESS__)
#define GEOWEAVE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GEOWEAVE_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef GEOWEAVE_ADDRESS_SANITIZER
constexpr bool AddressSpaceLimitsWork = false;
#else
constexpr bool AddressSpaceLimitsWork = true;
#endif
