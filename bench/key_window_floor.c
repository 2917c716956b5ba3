/* The least a program that shows a window can do between a key at its
 * terminal and its exit: key_floor.c plus what such a program must take
 * down on the way out. It maps a 640x480 window from a second thread that
 * sleeps in poll(); at the key it wakes and joins that thread, disconnects
 * and restores the terminal. bench/run measures it next to key_floor to
 * show what the window itself costs at exit. */
#include <poll.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>
#include <xcb/xcb.h>

static int wake_fd;

static void *window_thread(void *unused)
{
    struct pollfd p = { wake_fd, POLLIN, 0 };
    (void)unused;
    poll(&p, 1, -1);
    return NULL;
}

int main(void)
{
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t window = xcb_generate_id(c);
    uint32_t values[] = { screen->black_pixel, XCB_EVENT_MASK_EXPOSURE };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 640, 480, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    wake_fd = eventfd(0, 0);
    pthread_t thread;
    pthread_create(&thread, NULL, window_thread, NULL);

    struct termios saved, raw;
    tcgetattr(0, &saved);
    raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO);
    tcsetattr(0, TCSANOW, &raw);
    for (;;) {
        struct pollfd p = { 0, POLLIN, 0 };
        if (poll(&p, 1, 0) > 0)
            break;
    }
    uint64_t one = 1;
    if (write(wake_fd, &one, sizeof one) != sizeof one)
        return 1;
    pthread_join(thread, NULL);
    xcb_disconnect(c);
    tcsetattr(0, TCSAFLUSH, &saved);
    return 0;
}
