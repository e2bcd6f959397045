#pragma once

// Starts the program afresh in this process, for a persistent process whose
// request is stuck in a call that never returns: every thread ends, every
// descriptor but standard input (the listening socket), output and error is
// closed (the stuck request's connection, the database's, the work-slot and
// counter files), and the program begins again with the same process id,
// environment and socket. The web server, a supervisor or the processes
// sharing the socket see no process end, and the requests waiting on the
// socket are taken up at once. The program is the file at the path the
// process was started from (a new version, when one was installed
// meanwhile), so the process keeps its name. Any thread. Ends the process
// with `exitCodeOnFailure` when the program cannot be started again.
[[noreturn]] void StartAfresh(int exitCodeOnFailure);
