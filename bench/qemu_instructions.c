/* A qemu-user plugin that counts the guest instructions a program executes, over all its
 * threads, and prints "instructions: N" when it ends (with qemu's -d plugin). Debian ships
 * neither qemu's plugins nor their header: the few declarations of the plugin interface
 * (version 1, qemu 7) are written out here. Built and used by bench/instructions.sh. */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
typedef struct qemu_info_t qemu_info_t;

extern void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id,
                                                  void (*callback)(qemu_plugin_id_t,
                                                                   struct qemu_plugin_tb*));
extern size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* block);
extern void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* block,
                                                 void (*callback)(unsigned int, void*), int flags,
                                                 void* data);
extern void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id,
                                           void (*callback)(qemu_plugin_id_t, void*), void* data);
extern void qemu_plugin_outs(const char* text);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

/* The count of each virtual processor (one a guest thread), each on its own cache line: a
 * thread adds to its own count without a locked instruction and without taking the line from
 * another thread; one atomic count shared by all threads made the counted runs take half as long
 * again. No two live threads share an index; an index past the table adds to the shared count. */
enum { processors = 256 };
static struct {
    uint64_t executed;
    char padding[64 - sizeof(uint64_t)];
} perProcessor[processors];
static uint64_t executedElsewhere;

/* Each time a translated block runs, its instructions count. */
static void onBlockRun(unsigned int cpu, void* instructions) {
    const uint64_t count = (uint64_t)(uintptr_t)instructions;
    if (cpu < processors) {
        perProcessor[cpu].executed += count;
    } else {
        __atomic_fetch_add(&executedElsewhere, count, __ATOMIC_RELAXED);
    }
}

static void onBlockTranslated(qemu_plugin_id_t id, struct qemu_plugin_tb* block) {
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_cb(block, onBlockRun, 0,
                                         (void*)(uintptr_t)qemu_plugin_tb_n_insns(block));
}

/* qemu calls this at the end, once no block callback runs any more. */
static void onExit(qemu_plugin_id_t id, void* data) {
    (void)id;
    (void)data;
    uint64_t executed = __atomic_load_n(&executedElsewhere, __ATOMIC_RELAXED);
    for (int cpu = 0; cpu < processors; ++cpu) {
        executed += perProcessor[cpu].executed;
    }
    char text[64];
    snprintf(text, sizeof text, "instructions: %" PRIu64 "\n", executed);
    qemu_plugin_outs(text);
}

__attribute__((visibility("default"))) int
qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
    (void)info;
    (void)argc;
    (void)argv;
    qemu_plugin_register_vcpu_tb_trans_cb(id, onBlockTranslated);
    qemu_plugin_register_atexit_cb(id, onExit, NULL);
    return 0;
}
