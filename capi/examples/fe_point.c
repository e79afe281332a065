/* One material point heated through the austenite formation by the C interface:
 *   fe_point INPUTFILE3
 * prints, every 5 s of a 10 K/s heating from 20 degC to 950 degC, the time, the
 * temperature, the fractions, the austenite's carbon and the latent heat's rate,
 * and last the heat the transformation took up in all (J/m^3).
 * Build: cc fe_point.c $(pkg-config --cflags --libs morvane) */
#include <morvane.h>

#include <stdio.h>

static int check(int status) {
  if (status != MORVANE_OK) fprintf(stderr, "fe_point: %s\n", morvane_last_error());
  return status;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fe_point INPUTFILE3\n");
    return 2;
  }
  morvane_steel* steel = NULL;
  morvane_network* network = NULL;
  morvane_run* run = NULL;
  int failed = check(morvane_steel_from_file(argv[1], &steel)) || check(morvane_network_default(&network)) ||
               check(morvane_run_new(steel, network, 0, 0.0, &run));
  double heat = 0.0;
  printf("time_s,temperature_C,austenite,pearlite,ferrite,austenite_carbon,latent_heat_W_per_m3\n");
  for (int k = 0; !failed && k <= 930; ++k) {
    const double time = 0.1 * k; /* s */
    morvane_state state;
    double rate = 0.0, energy = 0.0;
    failed = check(morvane_run_feed(run, time, 20.0 + 10.0 * time, &state)) ||
             check(morvane_run_latent_heat(run, 0.0, 0.0, 0.0, &rate, &energy));
    heat += energy;
    if (!failed && k % 50 == 0) {
      printf("%g,%g,%.6f,%.6f,%.6f,%.4f,%.6g\n", state.time, state.temperature, state.austenite, state.pearlite,
             state.ferrite, state.austenite_carbon, rate);
    }
  }
  if (!failed) printf("latent heat taken up: %.6g J/m^3\n", heat);
  morvane_run_free(run);
  morvane_network_free(network);
  morvane_steel_free(steel);
  return failed ? 1 : 0;
}
