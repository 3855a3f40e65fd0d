// Trace jobs run by the worker threads.
#include "collision/cm_trace_job.h"

#include <atomic>
#include <cstring>

#include "fx/dynent_trace.h"
#include "ui/cg_trace_services.h"

// Runs one queued trace and hands its outcome to the caller's record. A job either asks for a
// sight fraction alone, or passes through the tracing stages picked by its flags, which all share
// one running result. A stage starts only while the fraction is above zero, so a blocked start
// ends the work early. The outcome is built locally and the status is stored last.
void CM_RunTraceJob(const void* cmd) {
  // The job runs on its own copy; the query's filter is re-pointed into that copy.
  TraceJob job;
  std::memcpy(&job, cmd, sizeof(job));
  TraceJobResult local;
  // Only the tracing branch fills the segment, so a sight job publishes a zero start and end.
  std::memset(&local, 0, sizeof(local));
  TraceResult& result = local.result;
  const TraceGlassFilter glass = &CM_GlassFilterClient;
  if (job.flags & TRACE_JOB_SIGHT_FRACTION) {
    result.fraction = CM_SightFraction(job.start, job.end, &job.bounds, 0, job.contentMask, glass);
  } else {
    result.fraction = 1.0f;
    job.query.filter = &job.filter;
    bool ok = true;
    if (job.targetEntity >= 0) {
      if (!CG_GetTraceJobBonePosition(job.selector[0], job.selector[1], job.baseOffset, job.targetEntity, job.tagId,
                                      job.end)) {
        // Without a tag position there is no end point to trace to, so the job reports fraction 0
        // and skips every stage.
        result.fraction = 0.0f;
        ok = false;
      } else {
        std::memcpy(job.query.extents.end, job.end, sizeof(job.end));
        job.query.extents.end[3] = 0.0f;
        // The query's extents must be set up again because their end has just moved to the tag.
        CM_SetupTraceExtents(&job.query.extents);
      }
    }
    if (ok) {
      if ((job.flags & TRACE_JOB_WORLD) && result.fraction != 0.0f) {
        CM_TraceWorldBox(&result, job.start, job.end, &job.bounds, job.contentMask, glass, nullptr);
      }
      if ((job.flags & TRACE_JOB_STATIC_MODELS) && result.fraction != 0.0f) {
        CM_TraceStaticModels(&result, job.start, job.end, job.contentMask);
      }
      // The box of the job's shape moved by its centre, for the client and the server walks.
      BoxTraceQuery box{};
      if (job.flags & (TRACE_JOB_CLIENT_ENTITIES | TRACE_JOB_SECTOR_BOXES)) {
        for (int i = 0; i < 3; ++i) {
          box.bounds.halfSize[i] = job.bounds.halfSize[i];
          // The walk box is one unit wider per side: a half-size of 15 walks with 16.
          box.walkHalf[i] = job.bounds.halfSize[i] + 1.0f;
          box.extents.start[i] = job.start[i] + job.bounds.midPoint[i];
          box.extents.end[i] = job.end[i] + job.bounds.midPoint[i];
        }
        CM_SetupTraceExtents(&box.extents);
        box.skip1 = job.filter.passEntity;
        box.skip2 = job.filter.passOwner;
        box.contentMask = job.contentMask;
      }
      if ((job.flags & TRACE_JOB_CLIENT_ENTITIES) && result.fraction != 0.0f) {
        CG_ClipTraceJobToEntities(&box, &result);
      }
      if ((job.flags & TRACE_JOB_SECTOR_BOXES) && result.fraction != 0.0f) {
        CM_TraceBoxThroughSectors(&box, &result);
      }
      if ((job.flags & TRACE_JOB_SECTOR_RAYS) && result.fraction != 0.0f) {
        CM_TraceRayThroughSectors(&job.query, &result);
      }
      if ((job.flags & TRACE_JOB_DYNAMIC_ENTITIES) && result.fraction != 0.0f) {
        DynEnt_TraceAgainstAll(&job.query, &result);
      }
    }
    std::memcpy(local.start, job.start, sizeof(local.start));
    std::memcpy(local.end, job.end, sizeof(local.end));
  }
  TraceJobResult* out = job.destination;
  std::memcpy(&out->result, &local.result, sizeof(local.result));
  std::memcpy(out->start, local.start, sizeof(local.start));
  std::memcpy(out->end, local.end, sizeof(local.end));
  // The release store makes the copies above visible to a thread that reads DONE with an acquire
  // load. Storing it earlier would expose a half-written result.
  std::atomic_ref<int32_t>(out->status).store(TRACE_JOB_STATUS_DONE, std::memory_order_release);
}
