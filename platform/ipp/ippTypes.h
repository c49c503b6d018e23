#pragma once

// Basic types, status codes and flags of our stand-in for the performance
// library the DSP layer is written against. Everything here is our own; the
// DSP code includes "platform/ipp/ipp.h" and calls the functions by the names
// it would call on the real library.

#include <cstdint>

using Ipp8u = std::uint8_t;
using Ipp16s = std::int16_t;
using Ipp32s = std::int32_t;
using Ipp32u = std::uint32_t;
using Ipp64s = std::int64_t;
using Ipp32f = float;
using Ipp64f = double;

using IppStatus = int;

enum : IppStatus
{
    ippStsNoErr = 0,
    ippStsErr = -2,
    ippStsNoMemErr = -4,
    ippStsSizeErr = -6,
    ippStsNullPtrErr = -8,
    ippStsFftOrderErr = -15,
    ippStsFftFlagErr = -16,
    ippStsContextMatchErr = -17,
    ippStsBadArgErr = -5
};

enum IppHintAlgorithm : int
{
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2
};

// FFT scaling flags.
enum : int
{
    IPP_FFT_DIV_FWD_BY_N = 1,
    IPP_FFT_DIV_INV_BY_N = 2,
    IPP_FFT_DIV_BY_SQRTN = 4,
    IPP_FFT_NODIV_BY_ANY = 8
};

struct IppLibraryVersion
{
    int major;
    int minor;
    int majorBuild;
    int build;
    char targetCpu[4];
    const char* Name;
    const char* Version;
    const char* BuildDate;
};

// Opaque FFT specifications; they live inside caller-provided memory.
struct IppsFFTSpec_R_32f;
struct IppsFFTSpec_R_64f;
struct IppsFFTSpec_C_32f;
struct IppsFFTSpec_C_64f;

// Opaque biquad IIR state; lives inside a caller-provided buffer.
struct IppsIIRState_32f;
struct IppsIIRState_64f;
