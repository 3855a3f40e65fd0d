// Trace jobs: run directly from several threads at once, and queued on the worker queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "collision/cm_test_support.h"
#include "collision/cm_trace_job.h"
#include "core/worker.h"

namespace {

using cmtest::Box;

// Runs trace jobs against one small map and checks what each writes to its destination. MakeJob
// fills a job, which then goes straight to CM_RunTraceJob or through the worker queue, and the
// test reads status and result from the TraceJobResult it points at. Expected values come from a
// direct CM_TraceWorldBox call or from the map's geometry. The map is shared by all threads of a
// test, while each job has its own destination.
const char* const kJobMap = R"(
name maps/mp/jobs.d3dbsp
world -512 -512 -512 512 512 512
box 0 0 0 64 64 64
box -100 -300 -100 -80 300 100
floor -400 -400 -60  400 -400 -60  400 400 -60  -400 400 -60
)";

TraceJob MakeJob(TraceJobResult* out, uint8_t flags, const float* start, const float* end, const Bounds& bounds) {
  TraceJob job;
  // Fields not assigned below, such as the rest of the filter, stay zero.
  std::memset(&job, 0, sizeof(job));
  job.destination = out;
  job.flags = flags;
  std::memcpy(job.start, start, sizeof(job.start));
  std::memcpy(job.end, end, sizeof(job.end));
  job.bounds = bounds;
  job.contentMask = CONTENTS_ALL;
  job.targetEntity = -1;
  job.filter.passEntity = ENTITYNUM_NONE;
  job.filter.passOwner = -1;
  return job;
}

class TraceJobTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // A failed assertion in Install leaves SetUp with a fatal failure, and gtest then skips the
    // test body.
    Install(kJobMap);
  }
};

TEST_F(TraceJobTest, AJobFillsItsDestinationLikeTheWorldTrace) {
  const float start[3] = {32, 32, 300}, end[3] = {32, 32, -300};
  const Bounds box = Box(8, 8, 8);
  TraceJobResult out;
  std::memset(&out, 0, sizeof(out));
  const TraceJob job = MakeJob(&out, TRACE_JOB_WORLD | TRACE_JOB_STATIC_MODELS | TRACE_JOB_SECTOR_RAYS, start, end, box);
  CM_RunTraceJob(&job);
  TraceResult direct;
  CM_TraceWorldBox(&direct, start, end, &box, CONTENTS_ALL, &CM_GlassFilterClient, nullptr);
  EXPECT_EQ(out.status, TRACE_JOB_STATUS_DONE);
  // Raw bytes are compared, so the floats must match bit for bit; 0 and -0 would differ.
  EXPECT_EQ(std::memcmp(&out.result, &direct, sizeof(direct)), 0);
  EXPECT_EQ(std::memcmp(out.start, start, sizeof(start)), 0);
  EXPECT_EQ(std::memcmp(out.end, end, sizeof(end)), 0);
}

TEST_F(TraceJobTest, ASightFractionJobLeavesStartAndEndZero) {
  const float start[3] = {-300, 0, 32}, end[3] = {300, 0, 32};
  TraceJobResult out;
  // Filled with 0xFF so that zeros found in start and end must have been written by the job.
  std::memset(&out, 0xFF, sizeof(out));
  const TraceJob job = MakeJob(&out, TRACE_JOB_SIGHT_FRACTION, start, end, cmtest::kPoint);
  CM_RunTraceJob(&job);
  EXPECT_EQ(out.status, TRACE_JOB_STATUS_DONE);
  // The wall at x = -100..-80 reaches 300 to each side: no detour sees past it.
  EXPECT_EQ(out.result.fraction, 0.0f);
  const float zero[3] = {0, 0, 0};
  EXPECT_EQ(std::memcmp(out.start, zero, sizeof(zero)), 0);
  EXPECT_EQ(std::memcmp(out.end, zero, sizeof(zero)), 0);
}

TEST_F(TraceJobTest, AJobToAnEntityThatCannotBeFoundHitsAtOnce) {
  // The segment ends at x = -200, short of the wall at -100, so fraction 0 cannot come from the
  // world.
  const float start[3] = {-300, 0, 32}, end[3] = {-200, 0, 32};
  TraceJobResult out{};
  TraceJob job = MakeJob(&out, TRACE_JOB_WORLD, start, end, cmtest::kPoint);
  job.targetEntity = 12;
  CM_RunTraceJob(&job);
  EXPECT_EQ(out.status, TRACE_JOB_STATUS_DONE);
  EXPECT_EQ(out.result.fraction, 0.0f);
}

TEST_F(TraceJobTest, JobsOnSeveralThreadsAtOnceGiveTheSingleThreadResults) {
  // Segments of every kind of contact: brush, triangle floor, capsule side, clear.
  struct Segment {
    float start[3], end[3];
    Bounds bounds;
  };
  std::vector<Segment> segments;
  for (int i = 0; i < 64; ++i) {
    const float a = static_cast<float>(i) * 0.098f;
    // Starts lie at z = 200 and ends between z = -200 and -74, so every segment crosses the
    // floor's plane at -60. For i = 7 the box is 6, 6, 10.686: taller than wide, hence a capsule.
    Segment s{{-200.0f + 7 * i, -150.0f + 3 * i, 200}, {150.0f - 5 * i, 120.0f - 4 * i, -200.0f + 2 * i},
              i % 3 == 0 ? cmtest::kPoint : Box(4.0f + i % 5, 4.0f + i % 5, 10.0f + a)};
    segments.push_back(s);
  }
  // Filled before any thread starts and then just read, so the threads need no lock.
  std::vector<TraceResult> expected(segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    CM_TraceWorldBox(&expected[i], segments[i].start, segments[i].end, &segments[i].bounds, CONTENTS_ALL,
                     &CM_GlassFilterClient, nullptr);
  }
  constexpr int kThreads = 4;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Thread t starts at segment t, which staggers the threads: 64 + 63 + 62 + 61 = 250 jobs a
        // round.
        for (size_t i = t; i < segments.size(); i += 1) {
          TraceJobResult out{};
          const TraceJob job = MakeJob(&out, TRACE_JOB_WORLD, segments[i].start, segments[i].end, segments[i].bounds);
          CM_RunTraceJob(&job);
          if (out.status != TRACE_JOB_STATUS_DONE || std::memcmp(&out.result, &expected[i], sizeof(TraceResult)) != 0) {
            ++mismatches;
          }
        }
      }
    });
  }
  // The threads use this function's locals by reference, so they must end before it returns.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  int hits = 0;
  for (const TraceResult& r : expected) hits += r.fraction < 1.0f;
  EXPECT_GT(hits, 10);  // the segments do meet the geometry
}

TEST_F(TraceJobTest, QueuedJobsOfBothKindsRunThroughTheWorkerQueue) {
  Worker_InitQueues();
  const float start[3] = {32, 32, 300}, end[3] = {32, 32, -300};
  // The jobs write into this array, so both waits below must finish before it is read or goes out
  // of scope.
  TraceJobResult outs[2] = {};
  const TraceJob first = MakeJob(&outs[0], TRACE_JOB_WORLD, start, end, cmtest::kPoint);
  const TraceJob second = MakeJob(&outs[1], TRACE_JOB_WORLD, start, end, Box(8, 8, 8));
  Worker_QueueCmd(WRKCMD_TRACE, &first);
  Worker_QueueCmd(WRKCMD_TRACE_TO_ENTITY, &second);
  Worker_WaitForKind(WRKCMD_TRACE);
  Worker_WaitForKind(WRKCMD_TRACE_TO_ENTITY);
  EXPECT_EQ(outs[0].status, TRACE_JOB_STATUS_DONE);
  EXPECT_EQ(outs[1].status, TRACE_JOB_STATUS_DONE);
  // The box top is at z = 64, 236 below the start, and the trace stops 0.125 short: 235.875. The
  // second box reaches 8 lower, which gives 227.875.
  EXPECT_FLOAT_EQ(outs[0].result.fraction, 235.875f / 600.0f);
  EXPECT_FLOAT_EQ(outs[1].result.fraction, 227.875f / 600.0f);
}

}  // namespace
