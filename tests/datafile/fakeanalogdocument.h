#pragma once
// An "AI Channels" stream with settable channel settings, for the analog
// tests and benchmarks: the 256-byte coefficient header and any samples are
// held in memory; further samples may be computed from their place instead,
// so that a stream of millions of rows costs no memory.

#include "datafile/ianalogdocument.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

class FakeAnalogDocument : public IAnalogDocument
{
public:
    double frequency = 1000.0;
    double timeBase = 0.0;
    double frameDuration = 0.5;
    std::array<bool, 8> enabled{};
    std::array<double, 8> inputRange{10, 10, 10, 10, 10, 10, 10, 10};
    std::array<double, 8> convFactor{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<double, 8> offset{};
    bool hasStream = true;
    std::vector<std::uint8_t> stream;
    std::uint64_t position = 0;
    int reads = 0;
    bool released = false;
    HRESULT readResult = S_OK;
    // Bytes after the held stream: computedBytes of them, computeBytes(offset
    // past the held bytes, out, count) writes count of them.
    std::uint64_t computedBytes = 0;
    std::function<void(std::uint64_t, std::uint8_t *, std::uint32_t)> computeBytes;

    // Header with coefficients (c0..c3) for every channel, then samples[j][n]
    // of the enabled channels.
    void build(const std::array<double, 4> &coefficients,
               const std::vector<std::vector<std::int16_t>> &samples)
    {
        stream.assign(256, 0);
        for (int ch = 0; ch < 8; ++ch)
            std::memcpy(stream.data() + 32 * ch, coefficients.data(), 32);
        for (const auto &row : samples)
            for (const std::int16_t v : row) {
                stream.push_back(std::uint8_t(v));
                stream.push_back(std::uint8_t(std::uint16_t(v) >> 8));
            }
    }

    double AnalogChFrequency() const override { return frequency; }
    double AnalogTimeBase() const override { return timeBase; }
    double FrameDuration() const override { return frameDuration; }
    bool GetAnalogChsEnabled(int ch) const override { return enabled[ch]; }
    double GetAnalogChsInputRange(int ch) const override { return inputRange[ch]; }
    double GetAnalogChsConvFactor(int ch) const override { return convFactor[ch]; }
    double GetAnalogChsOffset(int ch) const override { return offset[ch]; }
    bool HasAnalogStream() const override { return hasStream; }
    HRESULT AnalogStreamSize(std::uint64_t *size) override
    {
        *size = stream.size() + computedBytes;
        return S_OK;
    }
    HRESULT AnalogStreamSeek(std::uint64_t p, std::uint64_t *newPosition) override
    {
        position = *newPosition = p;
        return S_OK;
    }
    HRESULT AnalogStreamRead(void *buffer, std::uint32_t count, std::uint32_t *got) override
    {
        if (FAILED(readResult))
            return readResult;
        ++reads;
        const std::uint64_t held = stream.size();
        const std::uint64_t size = held + computedBytes;
        const std::uint64_t avail = position < size ? size - position : 0;
        *got = std::uint32_t(std::min<std::uint64_t>(count, avail));
        auto *out = static_cast<std::uint8_t *>(buffer);
        for (std::uint32_t n = 0; n < *got;) {
            const std::uint64_t at = position + n;
            if (at < held) {
                const auto k = std::uint32_t(std::min<std::uint64_t>(*got - n, held - at));
                std::memcpy(out + n, stream.data() + at, k);
                n += k;
            } else {
                computeBytes(at - held, out + n, *got - n);
                n = *got;
            }
        }
        position += *got;
        return S_OK;
    }
    void ReleaseAnalogStream() override { released = true; }

    void setCoefficients(int ch, const std::array<double, 4> &c)
    {
        std::memcpy(stream.data() + 32 * ch, c.data(), 32);
    }
};
