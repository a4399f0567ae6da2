/* A yardstick for the headless bench: the same job for the benchmark's flood
 * (cut frames, decode records, write one log line each), written as plainly
 * and quickly as C allows. It knows only the record kinds the flood holds and
 * trusts them to be well formed: it is a measure, not a second bench.
 *
 * Built with STANDARD_MODE, it does the standard mode's work for the
 * standard flood: it opens the link with LS, keeps the interface's
 * declaration (LD, LR) and answers its LA, checks in the guests given on
 * standard input (checkin ROOM NAME LANGUAGE) with a GI each, keeps every
 * posting in its guest's folio, and answers a PS with a PA when PA was
 * declared. */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum {
    STX = 0x02,
    ETX = 0x03,
    READ_SIZE = 64 * 1024, /* what the link control takes from its socket at a time */
    OUT_SIZE = 256 * 1024,
    LINE_MAX_BYTES = 512 /* more than any line of the flood takes */
};

#define ID(a, b) ((unsigned char)(a) << 8 | (unsigned char)(b))
#define PUT(o, literal) (memcpy((o), (literal), sizeof(literal) - 1), (o) + sizeof(literal) - 1)

struct text
{
    const char *p;
    size_t n;
};

/* The fields of a record the lines need, by their two-letter ids. */
struct fields
{
    struct text rn, da, ti, dd, pn, ta, ma, mn, as, cs, rs, ri, if_, vn;
};

static char in[READ_SIZE];
static char out[OUT_SIZE];

static void split(const char *p, const char *end, struct fields *f)
{
    memset(f, 0, sizeof *f);
    while (p < end) {
        const char *bar = memchr(p, '|', (size_t)(end - p));
        const char *stop = bar ? bar : end;
        if (stop - p >= 2) {
            const struct text value = {p + 2, (size_t)(stop - p - 2)};
            switch (ID(p[0], p[1])) {
            case ID('R', 'N'): f->rn = value; break;
            case ID('D', 'A'): f->da = value; break;
            case ID('T', 'I'): f->ti = value; break;
            case ID('D', 'D'): f->dd = value; break;
            case ID('P', '#'): f->pn = value; break;
            case ID('T', 'A'): f->ta = value; break;
            case ID('M', 'A'): f->ma = value; break;
            case ID('M', '#'): f->mn = value; break;
            case ID('A', 'S'): f->as = value; break;
            case ID('C', 'S'): f->cs = value; break;
            case ID('R', 'S'): f->rs = value; break;
            case ID('R', 'I'): f->ri = value; break;
            case ID('I', 'F'): f->if_ = value; break;
            case ID('V', '#'): f->vn = value; break;
            }
        }
        p = stop + 1;
    }
}

static unsigned number(const char *p, size_t n)
{
    unsigned value = 0;
    for (size_t i = 0; i < n; ++i)
        value = value * 10 + (unsigned)(p[i] - '0');
    return value;
}

static char *put_text(char *o, struct text t)
{
    memcpy(o, t.p, t.n);
    return o + t.n;
}

static char *put_number(char *o, unsigned value)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *o++ = digits[--count];
    return o;
}

static char *put_two(char *o, unsigned value)
{
    o[0] = (char)('0' + value / 10);
    o[1] = (char)('0' + value % 10);
    return o + 2;
}

/* "yyyy/mm/dd hh:mm:ss" from DA "yymmdd" and TI "hhmmss". */
static char *put_timestamp(char *o, const struct fields *f)
{
    const unsigned year = 2000 + number(f->da.p, 2);
    o = put_two(o, year / 100);
    o = put_two(o, year % 100);
    *o++ = '/';
    o = put_two(o, number(f->da.p + 2, 2));
    *o++ = '/';
    o = put_two(o, number(f->da.p + 4, 2));
    *o++ = ' ';
    o = put_two(o, number(f->ti.p, 2));
    *o++ = ':';
    o = put_two(o, number(f->ti.p + 2, 2));
    *o++ = ':';
    return put_two(o, number(f->ti.p + 4, 2));
}

static int write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t written = write(fd, p, n);
        if (written <= 0)
            return -1;
        p += written;
        n -= (size_t)written;
    }
    return 0;
}

static void answer_link_start(int link)
{
    char answer[64];
    const time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    const size_t n = strftime(answer, sizeof answer, "\002LA|DA%y%m%d|TI%H%M%S|\003", &local);
    send(link, answer, n, MSG_NOSIGNAL);
}

#ifdef STANDARD_MODE
/* What the interface declared, and the hotel: a guest per room, each with
 * its folio of postings. */
static char interface_name[64], interface_version[32];
static char declared[64][2];
static int declared_count;
static int answers_postings; /* PA was declared */

struct posting
{
    unsigned number, cents;
};
struct guest
{
    unsigned room;
    struct posting *folio;
    size_t items, room_for;
};
enum { GUESTS_MAX = 1 << 16 };
static struct guest guests[GUESTS_MAX]; /* open addressing by room number */

static struct guest *guest_in(unsigned room, int make)
{
    for (unsigned at = room * 2654435761u % GUESTS_MAX;; at = (at + 1) % GUESTS_MAX) {
        if (guests[at].room == room)
            return &guests[at];
        if (guests[at].room == 0) {
            if (!make)
                return NULL;
            guests[at].room = room;
            return &guests[at];
        }
    }
}

static void post(struct guest *g, unsigned number, unsigned cents)
{
    if (g->items == g->room_for) {
        g->room_for = g->room_for ? g->room_for * 2 : 16;
        g->folio = realloc(g->folio, g->room_for * sizeof *g->folio);
    }
    g->folio[g->items++] = (struct posting){number, cents};
}

static void copy_text(char *to, size_t size, struct text t)
{
    const size_t n = t.n < size - 1 ? t.n : size - 1;
    memcpy(to, t.p, n);
    to[n] = 0;
}

/* What goes to the link for one read: written once, after the read's records. */
static char link_out[OUT_SIZE];
static size_t link_out_n;
static char now_da[6], now_ti[6]; /* the clock, read once a read */

static void read_clock(void)
{
    char text[16];
    const time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    strftime(text, sizeof text, "%y%m%d%H%M%S", &local);
    memcpy(now_da, text, 6);
    memcpy(now_ti, text + 6, 6);
}

static void to_link(const char *p, size_t n)
{
    memcpy(link_out + link_out_n, p, n);
    link_out_n += n;
}

#define TO_LINK(literal) to_link((literal), sizeof(literal) - 1)

static void stamp_and_end(void)
{
    TO_LINK("DA");
    to_link(now_da, 6);
    TO_LINK("|TI");
    to_link(now_ti, 6);
    TO_LINK("|\003");
}
#endif

/* Appends the record's line to o; a record the flood does not hold gives none. */
static char *take_record(char *o, const char *r, size_t n, int link)
{
    if (n < 3 || r[2] != '|')
        return o;
    struct fields f;
    split(r + 3, r + n, &f);
    const int timed = f.da.n >= 6 && f.ti.n >= 6;
    switch (ID(r[0], r[1])) {
#ifdef STANDARD_MODE
    case ID('L', 'D'):
        copy_text(interface_name, sizeof interface_name, f.if_);
        copy_text(interface_version, sizeof interface_version, f.vn);
        return o;
    case ID('L', 'R'):
        if (f.ri.n == 2 && declared_count < 64) {
            memcpy(declared[declared_count++], f.ri.p, 2);
            answers_postings |= memcmp(f.ri.p, "PA", 2) == 0;
        }
        return o;
    case ID('L', 'A'):
        TO_LINK("\002LA|");
        stamp_and_end();
        o = PUT(o, "Interface ");
        o += sprintf(o, "%s %s", interface_name, interface_version);
        o = PUT(o, " declared: ");
        for (int i = 0; i < declared_count; ++i) {
            if (i > 0)
                o = PUT(o, ", ");
            *o++ = declared[i][0];
            *o++ = declared[i][1];
        }
        *o++ = '\n';
        o = PUT(o, "Success of Emulator start, please use now desired functions");
        break;
    case ID('L', 'E'):
        TO_LINK("\002LE|");
        stamp_and_end();
        return o;
#endif
    case ID('L', 'S'):
        answer_link_start(link);
        o = PUT(o, "Success of Emulator start, please use now desired functions");
        break;
    case ID('R', 'E'):
        o = PUT(o, "New Roomstatus at room ");
        o = put_text(o, f.rn);
        o = PUT(o, " Status ");
        o = put_text(o, f.cs.n ? f.cs : f.rs);
        break;
    case ID('W', 'R'):
        if (!timed)
            return o;
        o = PUT(o, "Wake Up Request from Room ");
        o = put_text(o, f.rn);
        o = PUT(o, " at ");
        o = put_timestamp(o, &f);
        break;
    case ID('W', 'A'):
        if (!timed)
            return o;
        if (f.as.n == 2 && memcmp(f.as.p, "OK", 2) == 0)
            o = PUT(o, "Success Wake Up Answer from Room ");
        else
            o = PUT(o, "No Success Wake Up Answer from Room ");
        o = put_text(o, f.rn);
        o = PUT(o, " at ");
        o = put_timestamp(o, &f);
        break;
    case ID('P', 'S'):
        if (!timed || n < 7)
            return o;
        if (memcmp(r + 3, "PTC|", 4) == 0 && f.ta.n >= 2) {
            const size_t whole = f.ta.n - 2;
            const double charge = number(f.ta.p, whole) + number(f.ta.p + whole, 2) / 100.0;
            o = PUT(o, "New Phone Charge on room ");
            o = put_text(o, f.rn);
            o = PUT(o, " Charge :");
            o += snprintf(o, 32, "%.15G", charge);
            o = PUT(o, " Date: ");
            o = put_timestamp(o, &f);
            o = PUT(o, " Dialed Number :");
            o = put_text(o, f.dd);
            o = PUT(o, " Posting No :");
            o = put_number(o, number(f.pn.p, f.pn.n));
        } else if (memcmp(r + 3, "PTM|", 4) == 0) {
            o = PUT(o, "New Minibar Charge on room ");
            o = put_text(o, f.rn);
            o = PUT(o, " Article No: ");
            o = put_text(o, f.ma);
            o = PUT(o, " Amount: ");
            o = put_number(o, number(f.mn.p, f.mn.n));
            o = PUT(o, " Date:");
            o = put_timestamp(o, &f);
            o = PUT(o, " Posting No: ");
            o = put_text(o, f.pn);
        } else {
            return o;
        }
#ifdef STANDARD_MODE
        {
            struct guest *g = guest_in(number(f.rn.p, f.rn.n), 0);
            if (!g)
                return o;
            post(g, number(f.pn.p, f.pn.n), f.ta.n ? number(f.ta.p, f.ta.n) : 0);
            if (answers_postings) {
                TO_LINK("\002PA|ASOK|P#");
                to_link(f.pn.p, f.pn.n);
                TO_LINK("|RN");
                to_link(f.rn.p, f.rn.n);
                TO_LINK("|");
                stamp_and_end();
            }
        }
#endif
        break;
    default:
        return o;
    }
    *o++ = '\n';
    return o;
}

/* The benchmark ends its child with SIGTERM once every line has arrived. */
static void on_terminate(int signal_number)
{
    (void)signal_number;
    _exit(0);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    signal(SIGTERM, on_terminate);
    signal(SIGPIPE, SIG_IGN);

    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[1]));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    if (server < 0 || setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || bind(server, (const struct sockaddr *)&address, sizeof address) != 0 || listen(server, 1) != 0) {
        perror("reference: listen");
        return 1;
    }
    static const char start[] = "Request of Emulator start, please wait for success message\n"
                                "Please start now Corvane\n";
    write_all(STDOUT_FILENO, start, sizeof start - 1);
    const int link = accept(server, NULL, NULL);
    close(server);
    if (link < 0) {
        perror("reference: accept");
        return 1;
    }

    size_t kept = 0; /* the start of a frame the last read cut off */
    ssize_t got;
#ifdef STANDARD_MODE
    setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    read_clock();
    TO_LINK("\002LS|");
    stamp_and_end();
    write_all(link, link_out, link_out_n);
    link_out_n = 0;
    char commands[4096];
    size_t commands_kept = 0;
    struct pollfd watched[2] = {{link, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0)
            return 1;
        if (watched[1].revents) {
            /* checkin ROOM NAME LANGUAGE: the guest is checked in and told with a GI. */
            const ssize_t n = read(STDIN_FILENO, commands + commands_kept, sizeof commands - commands_kept);
            if (n <= 0) {
                watched[1].fd = -1;
                continue;
            }
            commands_kept += (size_t)n;
            char *line = commands, *newline;
            read_clock();
            while ((newline = memchr(line, '\n', (size_t)(commands + commands_kept - line)))) {
                *newline = 0;
                char room[16], name[64], language[8];
                if (sscanf(line, "checkin %15s %63s %7s", room, name, language) == 3) {
                    guest_in((unsigned)atoi(room), 1);
                    TO_LINK("\002GI|RN");
                    to_link(room, strlen(room));
                    TO_LINK("|GN");
                    to_link(name, strlen(name));
                    TO_LINK("|GL");
                    to_link(language, strlen(language));
                    TO_LINK("|");
                    stamp_and_end();
                }
                line = newline + 1;
            }
            commands_kept = (size_t)(commands + commands_kept - line);
            memmove(commands, line, commands_kept);
            write_all(link, link_out, link_out_n);
            link_out_n = 0;
            continue;
        }
        if ((got = read(link, in + kept, sizeof in - kept)) <= 0)
            break;
        read_clock();
#else
    while ((got = read(link, in + kept, sizeof in - kept)) > 0) {
#endif
        const char *p = in;
        const char *const end = in + kept + (size_t)got;
        char *o = out;
        for (;;) {
            const char *stx = memchr(p, STX, (size_t)(end - p));
            if (!stx) {
                p = end;
                break;
            }
            const char *etx = memchr(stx + 1, ETX, (size_t)(end - stx - 1));
            if (!etx) {
                p = stx;
                break;
            }
            o = take_record(o, stx + 1, (size_t)(etx - stx - 1), link);
            if (out + sizeof out - o < LINE_MAX_BYTES) {
                write_all(STDOUT_FILENO, out, (size_t)(o - out));
                o = out;
            }
            p = etx + 1;
        }
#ifdef STANDARD_MODE
        write_all(link, link_out, link_out_n);
        link_out_n = 0;
#endif
        if (write_all(STDOUT_FILENO, out, (size_t)(o - out)) != 0)
            return 1;
        kept = (size_t)(end - p);
        if (kept == sizeof in) /* a frame longer than the buffer is dropped */
            kept = 0;
        memmove(in, p, kept);
    }
    close(link);
    return 0;
}
