#pragma once
// Waits until no physics worker command is outstanding.
void Phys_WaitForWorkerJobs();
