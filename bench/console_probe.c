/* console_probe: runs inside bench/console's virtual machine, on a virtual terminal. Each program
 * given is run RUNS times, the programs interleaved (A B A B ...), each with a key already typed on
 * the terminal on standard input (TIOCSTI) before it starts, so that it shows its picture, reads
 * the key and ends. One line a run goes to OUT: the program's name, milliseconds from the fork to
 * its end, its peak RSS in kB (wait4's rusage) and its exit status (-1: killed, after 30 s at most).
 *   console_probe RUNS OUT NAME=PROGRAM...
 * Built static, so that it loads nothing of its own in the machine. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static pid_t child;

static void kill_child(int signal_number) {
    (void)signal_number;
    kill(child, SIGKILL);
}

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void run(const char *name, const char *program, FILE *out) {
    const char key = 'q';
    if (ioctl(STDIN_FILENO, TIOCSTI, &key) != 0) {
        perror("console_probe: TIOCSTI");
        exit(1);
    }
    const double start = now_ms();
    child = fork();
    if (child == 0) {
        execl(program, program, (char *)NULL);
        _exit(127);
    }
    alarm(30);
    int status = 0;
    struct rusage use;
    while (wait4(child, &status, 0, &use) < 0) {}
    const double end = now_ms();
    alarm(0);
    fprintf(out, "%s %.2f %ld %d\n", name, end - start, use.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: console_probe RUNS OUT NAME=PROGRAM...\n");
        return 2;
    }
    const int runs = atoi(argv[1]);
    FILE *out = fopen(argv[2], "w");
    if (!out) {
        perror(argv[2]);
        return 1;
    }
    signal(SIGALRM, kill_child);
    for (int i = 0; i < runs; i++)
        for (int p = 3; p < argc; p++) {
            char name[64];
            const char *program = strchr(argv[p], '=');
            if (!program || program - argv[p] >= (long)sizeof name) return 2;
            snprintf(name, sizeof name, "%.*s", (int)(program - argv[p]), argv[p]);
            run(name, program + 1, out);
        }
    fclose(out);
    return 0;
}
