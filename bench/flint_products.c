/* The peer's side of `bench/run.sh products`: one full product modulo
   1000000007 of two polynomials of 2^(k-1) values by FLINT 3's
   nmod_poly_mul, its output kept from one product to the next, REPS times
   after one warm-up, on the inputs and with the hash of the bench tool's
   product-runs mode, printed in its format.
   usage: flint_products THREADS REPS K...
   Built by bench/run.sh against the FLINT 3 of FLINT_DIR; not part of the
   program. */
#include <flint/flint.h>
#include <flint/nmod_poly.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static uint64_t splitmix64(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int by_value(const void* x, const void* y) {
  const double a = *(const double*)x, b = *(const double*)y;
  return a < b ? -1 : a > b;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: flint_products THREADS REPS K...\n");
    return 2;
  }
  const int threads = atoi(argv[1]), reps = atoi(argv[2]);
  if (threads < 1 || reps < 1) return 2;
  flint_set_num_threads(threads);
  const ulong mod = 1000000007;
  for (int i = 3; i < argc; ++i) {
    const int k = atoi(argv[i]);
    if (k < 2 || k > 26) return 2;
    const slong length = (slong)1 << (k - 1);
    uint64_t state = 12345 + (uint64_t)k;
    nmod_poly_t a, b, c;
    nmod_poly_init(a, mod);
    nmod_poly_init(b, mod);
    nmod_poly_init(c, mod);
    for (slong j = 0; j < length; ++j) nmod_poly_set_coeff_ui(a, j, splitmix64(&state) % mod);
    for (slong j = 0; j < length; ++j) nmod_poly_set_coeff_ui(b, j, splitmix64(&state) % mod);
    nmod_poly_mul(c, a, b); /* warm-up: its tables and c's room */
    uint64_t hash = 0;
    for (slong j = 0; j < 2 * length - 1; ++j) {
      hash = (hash ^ nmod_poly_get_coeff_ui(c, j)) * 0x100000001B3ULL;
    }
    double* ms = malloc(sizeof(double) * (size_t)reps);
    for (int run = 0; run < reps; ++run) {
      const double start = now_ms();
      nmod_poly_mul(c, a, b);
      ms[run] = now_ms() - start;
    }
    qsort(ms, (size_t)reps, sizeof(double), by_value);
    printf("flint\tthreads=%d\tk=%d\tmedian_ms=%.4f\tmin=%.4f\tmax=%.4f\thash=%016llx\n", threads, k,
           ms[reps / 2], ms[0], ms[reps - 1], (unsigned long long)hash);
    fflush(stdout);
    free(ms);
    nmod_poly_clear(a);
    nmod_poly_clear(b);
    nmod_poly_clear(c);
  }
  flint_cleanup_master();
  return 0;
}
