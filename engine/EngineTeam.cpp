/*
 * Smooths several planes of a band at once on threads that live from StartTeam to StopTeam.
 * Workers start first and sleep until roles are handed out, because the roles depend on how many
 * threads were really obtained. RunPlanes then posts one plane to each further group, smooths the
 * first on the caller's thread and waits until each group's done count has caught up with its
 * posted count. StopTeam raises quit, wakes the sleepers and joins them before releasing the
 * memory they use.
 */
#include "engine/EngineTeam.h"

#include <atomic>
#include <new>

#include "engine/EngineSeam.h"
#include "engine/PassSchedule.h"
#include "engine/PlaneTransfer.h"
#include "engine/RelaxKernel.h"
#include "engine/StripSweep.h"
#include "engine/SweepCrew.h"
#include "engine/WaitSignal.h"

namespace {

// The work is written before posted is raised and read after the leader sees the rise. RunPlanes
// does not return until done has caught up, so a work is not overwritten while its group still
// uses it.
struct PlaneGroup {
    SweepCrew crew;
    PlaneWork work;
    std::atomic<int32_t> posted; // plane works handed to the group's leader
    std::atomic<int32_t> done;   // and finished
};

struct Worker {
    EngineTeam* team;
    void* thread;
    int32_t group;
    int32_t member; // 0: the group's leader
};

} // namespace

struct EngineTeam {
    int32_t groups;
    // Kept apart from groups, which may shrink when threads are refused; the crews made before
    // that must still be released.
    int32_t crews; // groups whose crews hold memory
    int32_t workers;
    PlaneGroup* group;
    Worker* worker;
    std::atomic<bool> ready; // roles handed out
    std::atomic<bool> quit;
    StopSignal* stop; // the run's, set before any plane is posted
    // Where workers sleep for their roles, leaders for their next plane and the caller for the
    // other groups' planes (crews sleep on their own).
    WaitSignal signal;
};

namespace {

// How often the caller asks the host whether to stop while the other groups finish: soon enough
// that an answer to input comes at once, seldom enough to cost nothing.
constexpr int32_t askMilliseconds = 1;

void RunPlaneWork(const PlaneWork& work, SweepCrew* crew, StopPoint stop) {
    if (Stopping(stop)) {
        return;
    }
    LoadPlane(work.sourceRows, work.inputRows, work.workRows, work.readRows, work.width,
              work.planes, work.plane);
    RunPassSchedule(work.inputRows, work.workRows, work.activityRows, work.table, work.readRows,
                    work.width, work.radius, work.threshold, work.quality, crew, stop);
    // A stopped schedule leaves no result in the work rows, so they must not reach the
    // destination.
    if (Stopping(stop)) {
        return;
    }
    StorePlane(work.destRows, work.workRows + work.outputOffset, work.outputRows, work.width,
               work.planes, work.plane);
}

void LeadGroup(EngineTeam* team, PlaneGroup* group) {
    // Counts the planes this leader has taken. The next one is posted after done has caught up, so
    // at most one is outstanding.
    int32_t seen = 0;
    for (;;) {
        WaitUntil(team->signal, [team, group, seen] {
            return group->posted.load(std::memory_order_seq_cst) != seen ||
                   team->quit.load(std::memory_order_seq_cst);
        });
        // Posted is tested rather than quit, so a plane handed over before quit is still run and
        // counted.
        if (group->posted.load(std::memory_order_seq_cst) == seen) {
            return; // quit with no plane to smooth
        }
        ++seen;
        RunPlaneWork(group->work, &group->crew, StopPoint{team->stop, false});
        // Raised even when the plane was given up; RunPlanes waits for this count and would
        // otherwise not return.
        group->done.fetch_add(1, std::memory_order_seq_cst);
        Wake(team->signal);
    }
}

void WorkerMain(void* argument) {
    Worker* worker = static_cast<Worker*>(argument);
    EngineTeam* team = worker->team;
    WaitUntil(team->signal, [team] { return team->ready.load(std::memory_order_seq_cst); });
    // A thread without a useful role ends here and just waits to be joined.
    if (worker->group < 0) {
        return;
    }
    PlaneGroup* group = &team->group[worker->group];
    if (worker->member == 0) {
        LeadGroup(team, group);
    } else {
        ServeSweepCrew(&group->crew, worker->member);
    }
}

// Threads t = 0 (the caller), 1, 2, ... go round the groups: leaders first, then members.
void AssignRoles(EngineTeam* team, int32_t threads, bool shareSweeps) {
    for (int32_t g = 0; g < team->groups; ++g) {
        team->group[g].crew.members = 0;
    }
    // Five threads in two groups with shared sweeps: threads 0, 2 and 4 become members 0, 1 and 2
    // of group 0, threads 1 and 3 members 0 and 1 of group 1. Without sharing, threads 2, 3 and 4
    // get no role.
    for (int32_t t = 0; t < threads; ++t) {
        const int32_t g = t % team->groups;
        SweepCrew& crew = team->group[g].crew;
        const bool useful = crew.members == 0 || shareSweeps;
        const int32_t member = useful ? crew.members++ : -1;
        if (t > 0) {
            Worker& worker = team->worker[t - 1];
            worker.group = useful ? g : -1;
            worker.member = member;
        }
    }
}

// Every sleeper of the team, to see the quit or stop flag.
void WakeTeam(void* context) {
    EngineTeam* team = static_cast<EngineTeam*>(context);
    Wake(team->signal);
    for (int32_t g = 0; g < team->crews; ++g) {
        WakeSweepCrew(&team->group[g].crew);
    }
}

// `constructed` can exceed the crews by one: the group whose crew could not be made needs its
// destructor but has no crew to release.
void ReleaseGroups(const EngineSeam* seam, EngineTeam* team, int32_t constructed) {
    for (int32_t g = 0; g < constructed; ++g) {
        if (g < team->crews) {
            ReleaseSweepCrew(seam, &team->group[g].crew);
        }
        team->group[g].~PlaneGroup();
    }
    EngineRelease(seam, team->group);
    EngineRelease(seam, team->worker);
}

} // namespace

EngineTeam* StartTeam(const EngineSeam* seam, TeamShape shape, int32_t rows, int32_t quality) {
    if (shape.threads < 2 || shape.groups < 1 || seam->startThread == nullptr ||
        seam->joinThread == nullptr) {
        return nullptr;
    }
    void* memory = EngineAllocate(seam, sizeof(EngineTeam));
    if (memory == nullptr) {
        return nullptr;
    }
    EngineTeam* team = new (memory) EngineTeam;
    team->groups = shape.groups < shape.threads ? shape.groups : shape.threads;
    team->workers = 0;
    team->stop = nullptr;
    team->signal.words = WordWaitsOf(seam);
    team->ready.store(false);
    team->quit.store(false);
    team->group = static_cast<PlaneGroup*>(
        EngineAllocate(seam, sizeof(PlaneGroup) * static_cast<size_t>(team->groups)));
    team->worker = static_cast<Worker*>(
        EngineAllocate(seam, sizeof(Worker) * static_cast<size_t>(shape.threads - 1)));
    int32_t crews = 0;
    int32_t constructed = 0;
    if (team->group != nullptr && team->worker != nullptr) {
        for (; crews < team->groups; ++crews) {
            PlaneGroup* group = new (team->group + crews) PlaneGroup;
            ++constructed;
            group->posted.store(0);
            group->done.store(0);
            if (!MakeSweepCrew(seam, 1, rows, quality, &team->quit, &group->crew)) {
                break;
            }
        }
    }
    team->crews = crews;
    // Also reached when an array could not be allocated; then nothing was constructed and
    // EngineRelease skips the null pointers.
    if (crews < team->groups) {
        ReleaseGroups(seam, team, constructed);
        team->~EngineTeam();
        EngineRelease(seam, team);
        return nullptr;
    }

    for (int32_t w = 0; w < shape.threads - 1; ++w) {
        Worker* worker = new (team->worker + w) Worker;
        worker->team = team;
        worker->group = -1;
        worker->member = -1;
        // The thread may run before this loop ends, but it waits for `ready` and so does not read
        // its role too early.
        worker->thread = seam->startThread(seam->context, WorkerMain, worker);
        if (worker->thread == nullptr) {
            break;
        }
        ++team->workers;
    }
    const int32_t threads = team->workers + 1;
    // Each group needs a leader: with four groups wanted and two workers started, three groups
    // remain.
    if (team->groups > threads) {
        team->groups = threads;
    }
    AssignRoles(team, threads, CurrentStripKernel().paced);
    // Set after the roles are written, since workers read them as soon as they see it.
    team->ready.store(true, std::memory_order_seq_cst);
    Wake(team->signal);
    return team;
}

int32_t TeamGroups(const EngineTeam* team) {
    return team != nullptr ? team->groups : 1;
}

void RunPlanes(EngineTeam* team, const PlaneWork* works, int32_t count, StopSignal* stop) {
    if (team == nullptr) {
        // TeamGroups reports 1 for a null team, so works[0] is the whole request.
        RunPlaneWork(works[0], nullptr, StopPoint{stop, true});
        return;
    }
    team->stop = stop;
    if (stop != nullptr) {
        stop->wakeAll = WakeTeam;
        stop->wakeContext = team;
    }
    // Group 0 is left out: its plane runs directly on this thread, and its counters stay
    // untouched.
    for (int32_t g = 1; g < count; ++g) {
        team->group[g].work = works[g];
        team->group[g].posted.fetch_add(1, std::memory_order_seq_cst);
    }
    Wake(team->signal);
    const StopPoint asking = {stop, true};
    RunPlaneWork(works[0], &team->group[0].crew, asking);
    // The other groups may run on well after the caller's own plane: it keeps asking meanwhile.
    const bool asks = stop != nullptr && stop->ask != nullptr;
    for (int32_t g = 1; g < count; ++g) {
        PlaneGroup* group = &team->group[g];
        const auto finished = [group] {
            return group->done.load(std::memory_order_seq_cst) >=
                   group->posted.load(std::memory_order_seq_cst);
        };
        if (!asks) {
            WaitUntil(team->signal, finished);
            continue;
        }
        while (!WaitAWhile(team->signal, askMilliseconds, finished)) {
            // The answer is not used to leave the loop: even after a stop the group may still be
            // touching its rows, so the wait lasts until it reports done.
            Stopping(asking);
        }
    }
}

void StopTeam(const EngineSeam* seam, EngineTeam* team) {
    if (team == nullptr) {
        return;
    }
    // The stop signal must no longer reach WakeTeam, whose context is about to be released.
    if (team->stop != nullptr) {
        team->stop->wakeAll = nullptr;
    }
    team->quit.store(true, std::memory_order_seq_cst);
    WakeTeam(team);
    // Workers use the signal, crews and groups until they end, so every join comes before the
    // release.
    for (int32_t w = 0; w < team->workers; ++w) {
        seam->joinThread(seam->context, team->worker[w].thread);
    }
    ReleaseGroups(seam, team, team->crews);
    team->~EngineTeam();
    EngineRelease(seam, team);
}
