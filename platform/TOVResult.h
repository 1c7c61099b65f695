// Result codes of the client platform: a 32-bit signed code in the COM convention,
// negative for failure. The platform has no system COM headers to lean on, so the
// type and its constants are defined here, once, for the platform and for Sorvel.
#pragma once

#include <cstdint>

// Platform classes and functions have default visibility in every library that sees
// them, so that their type information is one and the same across libraries.
#define TOV_PLATFORM_API __attribute__((visibility("default")))

typedef std::int32_t HRESULT;

#define TOV_HR(value) (static_cast<HRESULT>(static_cast<std::uint32_t>(value)))

#ifndef S_OK
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL TOV_HR(0x80004001u)
#define E_NOINTERFACE TOV_HR(0x80004002u)
#define E_FAIL TOV_HR(0x80004005u)
#define E_INVALIDARG TOV_HR(0x80070057u)
#endif

#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY TOV_HR(0x8007000Eu)
#endif

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif
