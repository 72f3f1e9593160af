// SPDX-License-Identifier: MIT
// Benchmarks of the MD5 digest unit against OpenSSL, recording the speed ratios as goals.
#include "bench/benchreport.h"
#include "digest/md5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The buffer size of the throughput pair.
constexpr std::size_t MiB = std::size_t(1) << 20;
// The input of the pair that times the per-call cost and the hex conversion rather than
// throughput.
constexpr std::string_view ShortText = "snake:hiscore"; // 13 bytes

// Built once, on the first call, by a linear congruential generator with a fixed seed, so both
// throughput benchmarks hash the same bytes on every run; each byte takes the state's top 8 bits.
const std::vector<std::uint8_t>& oneMiBOfData()
{
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> bytes(MiB);
        std::uint32_t x = 0x12345678u;
        for (auto& b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = std::uint8_t(x >> 24);
        }
        return bytes;
    }();
    return data;
}

// Each iteration runs a full init, update and final over the whole buffer, the same three steps
// the OpenSSL benchmark times, so the two compare like with like. The size is cast to 32 bits,
// which 1 MiB fits.
void BM_DigestUpdate_1MiB(benchmark::State& state)
{
    const auto& data = oneMiBOfData();
    morvelt::DigestContext ctx;
    for (auto _ : state) {
        morvelt::DigestInit(ctx);
        morvelt::DigestUpdate(ctx, data.data(), std::uint32_t(data.size()));
        morvelt::Digest digest = morvelt::DigestFinal(ctx);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_DigestUpdate_1MiB);

// The context and the algorithm are fetched outside the loop, so only init, update and final are
// timed. EVP_MAX_MD_SIZE holds any digest OpenSSL returns.
void BM_OpenSSL_MD5_1MiB(benchmark::State& state)
{
    const auto& data = oneMiBOfData();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* md = EVP_md5();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, digest, &digestLength);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_OpenSSL_MD5_1MiB);

void BM_DigestHex_13Bytes(benchmark::State& state)
{
    for (auto _ : state) {
        std::string hex = morvelt::DigestToHex(morvelt::DigestOfText(ShortText));
        benchmark::DoNotOptimize(hex);
    }
}
BENCHMARK(BM_DigestHex_13Bytes);

// The hex is built by hand, high nibble then low in lowercase, so this side does the same
// conversion work as DigestToHex.
void BM_OpenSSL_OneShotHex_13Bytes(benchmark::State& state)
{
    static constexpr char digits[] = "0123456789abcdef";
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        EVP_Digest(ShortText.data(), ShortText.size(), digest, &digestLength, EVP_md5(), nullptr);
        std::string hex;
        hex.reserve(2 * digestLength);
        for (unsigned int i = 0; i < digestLength; ++i) {
            hex.push_back(digits[digest[i] >> 4]);
            hex.push_back(digits[digest[i] & 15]);
        }
        benchmark::DoNotOptimize(hex);
    }
}
BENCHMARK(BM_OpenSSL_OneShotHex_13Bytes);

// Speed of `ours` relative to `theirs`, above 1 when ours is faster, as a goal's figure.
void recordSpeedGoal(const morvelt::bench::BestRunReporter& r, const char* label, const char* ours,
                     const char* theirs, double goal)
{
    // The figure is theirs over ours: if ours takes 2 units where theirs takes 3, it is 1.5. If
    // either side has no positive figure, it is NaN rather than a division by zero.
    const double o = r.Best(ours);
    const double t = r.Best(theirs);
    morvelt::bench::RecordGoal(label, o > 0 && t > 0 ? t / o : std::nan(""), ">=", goal);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on any flag the benchmark library does not know.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    morvelt::bench::BestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The benchmark table is flushed before the goals are recorded.
    std::fflush(stdout);
    // Our digest must reach 0.95 of OpenSSL's throughput on 1 MiB, and 1.5 times its speed on the
    // short text.
    recordSpeedGoal(reporter, "digest throughput over 1 MiB, ours / OpenSSL",
                    "BM_DigestUpdate_1MiB", "BM_OpenSSL_MD5_1MiB", 0.95);
    recordSpeedGoal(reporter, "digest and hex of 13 bytes, speed of ours / OpenSSL",
                    "BM_DigestHex_13Bytes", "BM_OpenSSL_OneShotHex_13Bytes", 1.5);
    return 0;
}
