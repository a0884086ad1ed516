#include "run/prioritaet.h"

#include <linux/ioprio.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "run/run_state.h"

void prioritaet_senken() {
  if (pcfg->prioritaet == "normal") return;
  // The batch class keeps the run's share of the processor as its nice value
  // gives it, but a thread of it never preempts a waking one of the server's.
  // A thread started later inherits the class. A realtime, idle or batch
  // class set by whoever started the run is left as it is.
  if (sched_getscheduler(0) == SCHED_OTHER) {
    const sched_param p{};
    sched_setscheduler(0, SCHED_BATCH, &p);
  }
  // The lowest best-effort I/O priority, and not the idle class: on a disk the
  // server keeps busy, an idle-class run could wait for it all night, and the
  // ban file must be written every night. Threads started later inherit it.
  const long jetzt = syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, 0);
  if (jetzt >= 0 && IOPRIO_PRIO_CLASS(jetzt) != IOPRIO_CLASS_IDLE &&
      jetzt != IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7))
    syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 7));
  // Either call may fail (a kernel or a container that refuses them): that is
  // no error, since the priority is a courtesy to the server beside the run,
  // and the run's outputs are the same without it.
}
