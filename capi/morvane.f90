! The Fortran module `morvane` over the C interface (morvane.h), by
! iso_c_binding. Compile it with your own sources; link with -lmorvane.
!
! Handles are type(c_ptr). Every function but morvane_last_error returns an
! integer(c_int) status, MORVANE_OK (0) on success; the message of the last
! failure of the calling thread is morvane_last_error(). Names taking text take
! Fortran strings (trailing blanks are trimmed); text the library gives back
! comes as an allocated character(len=:). For restart files,
! morvane_run_save_bytes and morvane_run_load_bytes move a run to and from an
! integer(c_int8_t) array.
!
! The FE way: a model (morvane_model_new) shared by every thread, and the
! pure step morvane_step(model, t0, T0, t1, T1, state_in, state_out, result)
! on a state of real(c_double) values kept in the code's own state variables,
! any array section (statev(:, point), statev(point, :)) of at least
! morvane_state_size values. The named values of a state are at the indices
! MORVANE_STATE_... of a Fortran array state(1:n) (C's offsets plus one).
module morvane
  use, intrinsic :: iso_c_binding
  implicit none

  integer(c_int), parameter :: MORVANE_OK = 0, MORVANE_ERROR_ARGUMENT = 1, MORVANE_ERROR_FILE = 2, &
                               MORVANE_ERROR_STEEL = 3, MORVANE_ERROR_RUN = 4, MORVANE_ERROR_RANGE = 5, &
                               MORVANE_ERROR_BUFFER = 6, MORVANE_ERROR_MEMORY = 7, MORVANE_ERROR_INTERNAL = 8, &
                               MORVANE_ERROR_TIME = 9, MORVANE_ERROR_HANDLE = 10, MORVANE_ERROR_BUSY = 11
  integer(c_int), parameter :: MORVANE_STAGE_HEATING = 0, MORVANE_STAGE_PEARLITE_LAMELLAE = 1, &
                               MORVANE_STAGE_PEARLITE_COLONIES = 2, MORVANE_STAGE_FERRITE = 3, &
                               MORVANE_STAGE_COMPLETE = 4
  ! The kinds of warning of a run (enum morvane_warning in morvane.h).
  integer(c_int), parameter :: MORVANE_WARNING_LENGTH_OUT_OF_RANGE = 0, MORVANE_WARNING_SPACING_NOT_BELOW_COLONY = 1, &
                               MORVANE_WARNING_FERRITE_BELOW_SPACING = 2, MORVANE_WARNING_COMPOSITION_NEGATIVE = 3, &
                               MORVANE_WARNING_COMPOSITION_OFF_NETWORK = 4, MORVANE_WARNING_AC1_FAR_FROM_ANDREWS = 5, &
                               MORVANE_WARNING_TEMPERATURE_ABOVE_MELTING = 6, &
                               MORVANE_WARNING_TEMPERATURE_OFF_NETWORK = 7, MORVANE_WARNING_TIME_BACKWARDS = 8, &
                               MORVANE_WARNING_COOLING_AFTER_AUSTENITE = 9, MORVANE_WARNING_COARSE_INTERVALS = 10, &
                               MORVANE_WARNING_TABLE_OFF_PEARLITE = 11, MORVANE_WARNING_LENGTHS_NOT_ADDING_UP = 12, &
                               MORVANE_WARNING_START_FRACTION_IMPOSSIBLE = 13, &
                               MORVANE_WARNING_RESULT_FRACTION_OFF = 14, MORVANE_WARNING_PEAK_NOT_ABOVE_AC1 = 15, &
                               MORVANE_WARNING_QUENCH_SLOWER_THAN_V1 = 16, &
                               MORVANE_WARNING_COLONY_WORK_UNBOUNDED = 17, &
                               MORVANE_WARNING_AC1_BELOW_ABSOLUTE_ZERO = 18, MORVANE_WARNING_START_IN_KELVIN = 19, &
                               MORVANE_WARNING_VALUES_UNREAD = 20, MORVANE_WARNING_HARDNESS_CARBON_CAPPED = 21
  ! Where a steel's Ac3 comes from (enum morvane_ac3_source).
  integer(c_int), parameter :: MORVANE_AC3_GIVEN = 0, MORVANE_AC3_TABLE = 1, MORVANE_AC3_ANDREWS = 2
  real(c_double), parameter :: MORVANE_PEARLITE_ENTHALPY = 82000.0_c_double    ! J/kg
  real(c_double), parameter :: MORVANE_FERRITE_ENTHALPY = 16000.0_c_double     ! J/kg
  real(c_double), parameter :: MORVANE_BAINITE_ENTHALPY = 82000.0_c_double     ! J/kg
  real(c_double), parameter :: MORVANE_MARTENSITE_ENTHALPY = 82000.0_c_double  ! J/kg
  real(c_double), parameter :: MORVANE_DENSITY = 7800.0_c_double               ! kg/m^3

  ! The flat state: its largest size, its layout version, and the indices of
  ! its named values in a Fortran array state(1:n) (enum morvane_state_value
  ! plus one; MORVANE_STATE_SIZE is MORVANE_STATE_N here, since Fortran names
  ! do not tell morvane_state_size from it).
  integer, parameter :: MORVANE_STATE_MAX_DOUBLES = 640, MORVANE_STATE_VERSION = 1
  integer, parameter :: MORVANE_STATE_LAYOUT = 1, MORVANE_STATE_N = 2, MORVANE_STATE_MODEL_HIGH = 3, &
                        MORVANE_STATE_MODEL_LOW = 4, MORVANE_STATE_POINTS = 5, MORVANE_STATE_TIME = 6, &
                        MORVANE_STATE_TEMPERATURE = 7, MORVANE_STATE_AUSTENITE = 8, MORVANE_STATE_PEARLITE = 9, &
                        MORVANE_STATE_FERRITE = 10, MORVANE_STATE_STAGE = 11, MORVANE_STATE_AUSTENITE_CARBON = 12, &
                        MORVANE_STATE_FERRITE_MASSIVE = 13, MORVANE_STATE_COOLING_FERRITE = 14, &
                        MORVANE_STATE_COOLING_PEARLITE = 15, MORVANE_STATE_BAINITE = 16, &
                        MORVANE_STATE_MARTENSITE = 17, MORVANE_STATE_RETAINED_AUSTENITE = 18, &
                        MORVANE_STATE_HARDNESS = 19, MORVANE_STATE_HARDNESS_CAPPED = 20, &
                        MORVANE_STATE_FRONT_LAMELLAE = 21, MORVANE_STATE_FRONT_COLONY = 22, &
                        MORVANE_STATE_FRONT_FERRITE = 23, MORVANE_STATE_RUN = 24

  type, bind(C) :: morvane_state
    real(c_double) :: time = 0, temperature = 0, austenite = 0, pearlite = 0, ferrite = 0, austenite_carbon = 0
    integer(c_int) :: stage = 0
  end type morvane_state

  ! What a model runs with besides its steel and network
  ! (morvane_model_options in morvane.h; morvane_model_options_default fills it).
  type, bind(C) :: morvane_model_options
    integer(c_int) :: resolved = 0
    real(c_double) :: tolerance = 0
    integer(c_int) :: cooling = 1
    real(c_double) :: grain_astm = 8
    integer(c_int) :: ms_andrews = 0
    real(c_double) :: prior_HV = 0, quench_temperature_C = 20, quench_rate_K_per_s = 300
    real(c_double) :: pearlite_enthalpy = 82000, ferrite_enthalpy = 16000, bainite_enthalpy = 82000, &
                      martensite_enthalpy = 82000, density = 7800
    real(c_double) :: derivative_step_K = 0.01_c_double
  end type morvane_model_options

  ! What a step gives besides the state (morvane_step_result in morvane.h).
  type, bind(C) :: morvane_step_result
    type(morvane_state) :: state
    real(c_double) :: cooling_ferrite = 0, cooling_pearlite = 0, bainite = 0, martensite = 0, retained_austenite = 0
    real(c_double) :: hardness_HV = 0
    integer(c_int) :: ferrite_massive = 0
    real(c_double) :: latent_heat_J_per_m3 = 0, latent_heat_rate_W_per_m3 = 0, dlatent_heat_dT1 = 0
    real(c_double) :: suggested_step_s = 0
    integer(c_int) :: warnings = 0  ! C's unsigned: bit k for the warning of code k
  end type morvane_step_result

  ! A state after the quench (morvane_quench_result in morvane.h).
  type, bind(C) :: morvane_quench_result
    real(c_double) :: austenite_carbon, ms, martensite, retained_austenite, ferrite, pearlite, hardness_HV
  end type morvane_quench_result

  interface
    function morvane_last_error_c() result(message) bind(C, name="morvane_last_error")
      import :: c_ptr
      type(c_ptr) :: message
    end function
    integer(c_int) function morvane_steel_from_file_c(path, steel) bind(C, name="morvane_steel_from_file")
      import :: c_int, c_char, c_ptr
      character(kind=c_char), dimension(*), intent(in) :: path
      type(c_ptr), intent(out) :: steel
    end function
    integer(c_int) function morvane_steel_new(composition, lengths, ac1, izero, q, steel) &
        bind(C, name="morvane_steel_new")
      import :: c_int, c_double, c_ptr
      real(c_double), dimension(7), intent(in) :: composition
      real(c_double), dimension(5), intent(in) :: lengths
      real(c_double), value :: ac1, izero, q
      type(c_ptr), intent(out) :: steel
    end function
    integer(c_int) function morvane_steel_with_equilibrium(steel, table, result) &
        bind(C, name="morvane_steel_with_equilibrium")
      import :: c_int, c_ptr
      type(c_ptr), value :: steel, table
      type(c_ptr), intent(out) :: result
    end function
    integer(c_int) function morvane_steel_with_builtin_equilibrium(steel, result) &
        bind(C, name="morvane_steel_with_builtin_equilibrium")
      import :: c_int, c_ptr
      type(c_ptr), value :: steel
      type(c_ptr), intent(out) :: result
    end function
    integer(c_int) function morvane_steel_from_grade_c(grade, ferrite_half_thickness_m, spacing_m, colony_m, steel) &
        bind(C, name="morvane_steel_from_grade")
      import :: c_int, c_char, c_double, c_ptr
      character(kind=c_char), dimension(*), intent(in) :: grade
      real(c_double), value :: ferrite_half_thickness_m, spacing_m, colony_m
      type(c_ptr), intent(out) :: steel
    end function
    integer(c_int) function morvane_steel_with_ac3(steel, ac3_C, result) bind(C, name="morvane_steel_with_ac3")
      import :: c_int, c_double, c_ptr
      type(c_ptr), value :: steel
      real(c_double), value :: ac3_C
      type(c_ptr), intent(out) :: result
    end function
    integer(c_int) function morvane_steel_ac3(steel, ac3_C, source) bind(C, name="morvane_steel_ac3")
      import :: c_int, c_double, c_ptr
      type(c_ptr), value :: steel
      real(c_double), intent(out) :: ac3_C
      integer(c_int), intent(out) :: source
    end function
    subroutine morvane_steel_free(steel) bind(C, name="morvane_steel_free")
      import :: c_ptr
      type(c_ptr), value :: steel
    end subroutine
    integer(c_int) function morvane_network_default(network) bind(C, name="morvane_network_default")
      import :: c_int, c_ptr
      type(c_ptr), intent(out) :: network
    end function
    integer(c_int) function morvane_network_from_files_c(dir, network) bind(C, name="morvane_network_from_files")
      import :: c_int, c_char, c_ptr
      character(kind=c_char), dimension(*), intent(in) :: dir
      type(c_ptr), intent(out) :: network
    end function
    subroutine morvane_network_free(network) bind(C, name="morvane_network_free")
      import :: c_ptr
      type(c_ptr), value :: network
    end subroutine
    integer(c_int) function morvane_equilibrium_from_file_c(path, table) &
        bind(C, name="morvane_equilibrium_from_file")
      import :: c_int, c_char, c_ptr
      character(kind=c_char), dimension(*), intent(in) :: path
      type(c_ptr), intent(out) :: table
    end function
    integer(c_int) function morvane_equilibrium_new_c(rows, temperature_C, austenite_fraction, c_gamma_alpha, &
                                                      c_gamma_theta, c_alpha_gamma, table) &
        bind(C, name="morvane_equilibrium_new")
      import :: c_int, c_size_t, c_ptr
      integer(c_size_t), value :: rows
      type(c_ptr), value :: temperature_C, austenite_fraction, c_gamma_alpha, c_gamma_theta, c_alpha_gamma
      type(c_ptr), intent(out) :: table
    end function
    subroutine morvane_equilibrium_free(table) bind(C, name="morvane_equilibrium_free")
      import :: c_ptr
      type(c_ptr), value :: table
    end subroutine
    integer(c_int) function morvane_model_options_default(options) bind(C, name="morvane_model_options_default")
      import :: c_int, morvane_model_options
      type(morvane_model_options), intent(out) :: options
    end function
    integer(c_int) function morvane_model_new(steel, network, options, model) bind(C, name="morvane_model_new")
      import :: c_int, c_ptr, morvane_model_options
      type(c_ptr), value :: steel, network
      type(morvane_model_options), intent(in) :: options
      type(c_ptr), intent(out) :: model
    end function
    subroutine morvane_model_free(model) bind(C, name="morvane_model_free")
      import :: c_ptr
      type(c_ptr), value :: model
    end subroutine
    integer(c_int) function morvane_state_size_c(model, size) bind(C, name="morvane_state_size")
      import :: c_int, c_ptr, c_size_t
      type(c_ptr), value :: model
      integer(c_size_t), intent(out) :: size
    end function
    integer(c_int) function morvane_state_init_c(model, state) bind(C, name="morvane_state_init")
      import :: c_int, c_ptr, c_double
      type(c_ptr), value :: model
      real(c_double), dimension(*), intent(inout) :: state
    end function
    integer(c_int) function morvane_state_check_c(model, state, n) bind(C, name="morvane_state_check")
      import :: c_int, c_ptr, c_double, c_size_t
      type(c_ptr), value :: model
      real(c_double), dimension(*), intent(in) :: state
      integer(c_size_t), value :: n
    end function
    integer(c_int) function morvane_step_c(model, time0, temp0, time1, temp1, state_in, state_out, result) &
        bind(C, name="morvane_step")
      import :: c_int, c_ptr, c_double, morvane_step_result
      type(c_ptr), value :: model
      real(c_double), value :: time0, temp0, time1, temp1
      real(c_double), dimension(*), intent(in) :: state_in
      real(c_double), dimension(*), intent(inout) :: state_out
      type(morvane_step_result), intent(out) :: result
    end function
    integer(c_int) function morvane_run_from_model(model, run) bind(C, name="morvane_run_from_model")
      import :: c_int, c_ptr
      type(c_ptr), value :: model
      type(c_ptr), intent(out) :: run
    end function
    integer(c_int) function morvane_run_copy_into(dst, src) bind(C, name="morvane_run_copy_into")
      import :: c_int, c_ptr
      type(c_ptr), value :: dst, src
    end function
    integer(c_int) function morvane_run_new(steel, network, resolved, tolerance, run) bind(C, name="morvane_run_new")
      import :: c_int, c_double, c_ptr
      type(c_ptr), value :: steel, network
      integer(c_int), value :: resolved
      real(c_double), value :: tolerance
      type(c_ptr), intent(out) :: run
    end function
    integer(c_int) function morvane_run_feed(run, time_s, temperature_C, state) bind(C, name="morvane_run_feed")
      import :: c_int, c_double, c_ptr, morvane_state
      type(c_ptr), value :: run
      real(c_double), value :: time_s, temperature_C
      type(morvane_state), intent(out) :: state
    end function
    integer(c_int) function morvane_run_finish(run, state) bind(C, name="morvane_run_finish")
      import :: c_int, c_ptr, morvane_state
      type(c_ptr), value :: run
      type(morvane_state), intent(out) :: state
    end function
    ! The columns of a state by name (morvane.h): their count, the index of a
    ! name, and the value of a column in the run's last state.
    integer(c_int) function morvane_state_column_count(count) bind(C, name="morvane_state_column_count")
      import :: c_int, c_size_t
      integer(c_size_t), intent(out) :: count
    end function
    integer(c_int) function morvane_state_column_index_c(name, column) bind(C, name="morvane_state_column_index")
      import :: c_int, c_char, c_size_t
      character(kind=c_char), dimension(*), intent(in) :: name
      integer(c_size_t), intent(out) :: column
    end function
    integer(c_int) function morvane_run_column_value(run, column, value) bind(C, name="morvane_run_column_value")
      import :: c_int, c_ptr, c_size_t, c_double
      type(c_ptr), value :: run
      integer(c_size_t), value :: column
      real(c_double), intent(out) :: value
    end function
    integer(c_int) function morvane_run_state(run, state) bind(C, name="morvane_run_state")
      import :: c_int, c_ptr, morvane_state
      type(c_ptr), value :: run
      type(morvane_state), intent(out) :: state
    end function
    integer(c_int) function morvane_run_copy(run, copy) bind(C, name="morvane_run_copy")
      import :: c_int, c_ptr
      type(c_ptr), value :: run
      type(c_ptr), intent(out) :: copy
    end function
    integer(c_int) function morvane_run_save(run, buffer, size) bind(C, name="morvane_run_save")
      import :: c_int, c_ptr, c_size_t
      type(c_ptr), value :: run, buffer
      integer(c_size_t), intent(inout) :: size
    end function
    integer(c_int) function morvane_run_load(buffer, size, steel, network, run) bind(C, name="morvane_run_load")
      import :: c_int, c_ptr, c_size_t
      type(c_ptr), value :: buffer
      integer(c_size_t), value :: size
      type(c_ptr), value :: steel, network
      type(c_ptr), intent(out) :: run
    end function
    subroutine morvane_run_free(run) bind(C, name="morvane_run_free")
      import :: c_ptr
      type(c_ptr), value :: run
    end subroutine
    integer(c_size_t) function morvane_run_warning_count(run) bind(C, name="morvane_run_warning_count")
      import :: c_ptr, c_size_t
      type(c_ptr), value :: run
    end function
    integer(c_int) function morvane_run_warning_c(run, i, code, message) bind(C, name="morvane_run_warning")
      import :: c_int, c_ptr, c_size_t
      type(c_ptr), value :: run
      integer(c_size_t), value :: i
      integer(c_int), intent(out) :: code
      type(c_ptr), intent(out) :: message
    end function
    integer(c_int) function morvane_run_latent_heat(run, pearlite_enthalpy, ferrite_enthalpy, density, rate, energy) &
        bind(C, name="morvane_run_latent_heat")
      import :: c_int, c_double, c_ptr
      type(c_ptr), value :: run
      real(c_double), value :: pearlite_enthalpy, ferrite_enthalpy, density
      real(c_double), intent(out) :: rate, energy
    end function
    integer(c_int) function morvane_quench(steel, state, quench_temperature, rate, retained_hv, result) &
        bind(C, name="morvane_quench")
      import :: c_int, c_double, c_ptr, morvane_state, morvane_quench_result
      type(c_ptr), value :: steel
      type(morvane_state), intent(in) :: state
      real(c_double), value :: quench_temperature, rate, retained_hv
      type(morvane_quench_result), intent(out) :: result
    end function
    integer(c_int) function morvane_stage_name_c(stage, name) bind(C, name="morvane_stage_name")
      import :: c_int, c_ptr
      integer(c_int), value :: stage
      type(c_ptr), intent(out) :: name
    end function
    integer(c_int) function morvane_status_name_c(status, name) bind(C, name="morvane_status_name")
      import :: c_int, c_ptr
      integer(c_int), value :: status
      type(c_ptr), intent(out) :: name
    end function
    integer(c_int) function morvane_state_column_c(column, name, unit) bind(C, name="morvane_state_column")
      import :: c_int, c_ptr, c_size_t
      integer(c_size_t), value :: column
      type(c_ptr), intent(out) :: name, unit
    end function
    integer(c_int) function morvane_schedule_from_text_c(text, n, time_s, temperature_C) &
        bind(C, name="morvane_schedule_from_text")
      import :: c_int, c_char, c_size_t, c_ptr
      character(kind=c_char), dimension(*), intent(in) :: text
      integer(c_size_t), intent(out) :: n
      type(c_ptr), intent(out) :: time_s, temperature_C
    end function
    subroutine morvane_schedule_free(time_s, temperature_C) bind(C, name="morvane_schedule_free")
      import :: c_ptr
      type(c_ptr), value :: time_s, temperature_C
    end subroutine
    function c_strlen(s) result(n) bind(C, name="strlen")
      import :: c_ptr, c_size_t
      type(c_ptr), value :: s
      integer(c_size_t) :: n
    end function
  end interface

contains

  ! A C string as a Fortran one ("" for a null pointer).
  function from_c_string(p) result(text)
    type(c_ptr), intent(in) :: p
    character(len=:), allocatable :: text
    character(kind=c_char), pointer :: chars(:)
    integer :: k, n
    if (.not. c_associated(p)) then
      allocate(character(len=0) :: text)
      return
    end if
    n = int(c_strlen(p))
    call c_f_pointer(p, chars, [n])
    allocate(character(len=n) :: text)
    do k = 1, n
      text(k:k) = chars(k)
    end do
  end function

  ! The message of the calling thread's last failure.
  function morvane_last_error() result(message)
    character(len=:), allocatable :: message
    message = from_c_string(morvane_last_error_c())
  end function

  ! "heating", "pearlite-lamellae", ... for an enum morvane_stage value.
  integer(c_int) function morvane_stage_name(stage, name) result(status)
    integer(c_int), intent(in) :: stage
    character(len=:), allocatable, intent(out) :: name
    type(c_ptr) :: p
    p = c_null_ptr
    status = morvane_stage_name_c(stage, p)
    name = from_c_string(p)
  end function

  ! "MORVANE_OK", "MORVANE_ERROR_TIME", ... for a status.
  integer(c_int) function morvane_status_name(status_code, name) result(status)
    integer(c_int), intent(in) :: status_code
    character(len=:), allocatable, intent(out) :: name
    type(c_ptr) :: p
    p = c_null_ptr
    status = morvane_status_name_c(status_code, p)
    name = from_c_string(p)
  end function

  ! The name and unit of column `column` (from 0, as in C).
  integer(c_int) function morvane_state_column(column, name, unit) result(status)
    integer(c_size_t), intent(in) :: column
    character(len=:), allocatable, intent(out) :: name, unit
    type(c_ptr) :: n, u
    n = c_null_ptr
    u = c_null_ptr
    status = morvane_state_column_c(column, n, u)
    name = from_c_string(n)
    unit = from_c_string(u)
  end function

  ! A steel of a grade of the built-in table (morvane_steel_from_grade).
  integer(c_int) function morvane_steel_from_grade(grade, ferrite_half_thickness_m, spacing_m, colony_m, steel)
    character(len=*), intent(in) :: grade
    real(c_double), intent(in) :: ferrite_half_thickness_m, spacing_m, colony_m
    type(c_ptr), intent(out) :: steel
    morvane_steel_from_grade = morvane_steel_from_grade_c(trim(grade) // c_null_char, ferrite_half_thickness_m, &
                                                          spacing_m, colony_m, steel)
  end function

  ! An equilibrium table from columns of equal length; the carbon columns
  ! (wt.%) are optional, c_alpha_gamma only beside c_gamma_alpha.
  integer(c_int) function morvane_equilibrium_new(temperature_C, austenite_fraction, table, c_gamma_alpha, &
                                                  c_gamma_theta, c_alpha_gamma) result(status)
    real(c_double), contiguous, target, intent(in) :: temperature_C(:), austenite_fraction(:)
    type(c_ptr), intent(out) :: table
    real(c_double), contiguous, target, intent(in), optional :: c_gamma_alpha(:), c_gamma_theta(:), c_alpha_gamma(:)
    type(c_ptr) :: ga, gt, ag
    integer :: rows
    rows = size(temperature_C)
    table = c_null_ptr
    ga = c_null_ptr
    gt = c_null_ptr
    ag = c_null_ptr
    status = MORVANE_ERROR_ARGUMENT
    if (size(austenite_fraction) /= rows) return
    if (present(c_gamma_alpha)) then
      if (size(c_gamma_alpha) /= rows) return
      ga = c_loc(c_gamma_alpha)
    end if
    if (present(c_gamma_theta)) then
      if (size(c_gamma_theta) /= rows) return
      gt = c_loc(c_gamma_theta)
    end if
    if (present(c_alpha_gamma)) then
      if (size(c_alpha_gamma) /= rows) return
      ag = c_loc(c_alpha_gamma)
    end if
    status = morvane_equilibrium_new_c(int(rows, c_size_t), c_loc(temperature_C), c_loc(austenite_fraction), &
                                       ga, gt, ag, table)
  end function

  ! The points of a schedule in segments ("heat 10 K/s to 850; hold 10 min;
  ! quench"), in arrays allocated here.
  integer(c_int) function morvane_schedule_from_text(text, time_s, temperature_C) result(status)
    character(len=*), intent(in) :: text
    real(c_double), allocatable, intent(out) :: time_s(:), temperature_C(:)
    integer(c_size_t) :: n
    type(c_ptr) :: t, c
    real(c_double), pointer :: tp(:), cp(:)
    t = c_null_ptr
    c = c_null_ptr
    n = 0
    status = morvane_schedule_from_text_c(trim(text) // c_null_char, n, t, c)
    if (status /= MORVANE_OK) then
      allocate(time_s(0), temperature_C(0))
      return
    end if
    call c_f_pointer(t, tp, [n])
    call c_f_pointer(c, cp, [n])
    time_s = tp
    temperature_C = cp
    call morvane_schedule_free(t, c)
  end function

  ! The number of values of `model`'s states.
  integer(c_int) function morvane_state_size(model, n) result(status)
    type(c_ptr), intent(in) :: model
    integer, intent(out) :: n
    integer(c_size_t) :: size_c
    size_c = 0
    status = morvane_state_size_c(model, size_c)
    n = int(size_c)
  end function

  ! The starting state into `state`, any section of at least
  ! morvane_state_size values (a section that is not one block is copied in
  ! and out by the compiler).
  integer(c_int) function morvane_state_init(model, state) result(status)
    type(c_ptr), intent(in) :: model
    real(c_double), contiguous, intent(inout) :: state(:)
    integer :: n
    status = morvane_state_size(model, n)
    if (status /= MORVANE_OK) return
    if (size(state) < n) then
      status = morvane_state_check_c(model, state, int(size(state), c_size_t))
      return
    end if
    status = morvane_state_init_c(model, state)
  end function

  ! Whether `state` is a state of `model` (morvane_state_check).
  integer(c_int) function morvane_state_check(model, state) result(status)
    type(c_ptr), intent(in) :: model
    real(c_double), contiguous, intent(in) :: state(:)
    status = morvane_state_check_c(model, state, int(size(state), c_size_t))
  end function

  ! The step of one integration point (morvane_step in morvane.h: t0, T0,
  ! t1, T1 are time0, temp0, time1, temp1 here): state_in stands at (time0,
  ! temp0), state_out gets the state at (time1, temp1); either may be
  ! any section of at least morvane_state_size values, and they may be the
  ! same array.
  integer(c_int) function morvane_step(model, time0, temp0, time1, temp1, state_in, state_out, result) result(status)
    type(c_ptr), intent(in) :: model
    real(c_double), intent(in) :: time0, temp0, time1, temp1  ! s, degC
    real(c_double), contiguous, intent(in) :: state_in(:)
    real(c_double), contiguous, intent(inout) :: state_out(:)
    type(morvane_step_result), intent(out) :: result
    integer :: n
    status = morvane_state_size(model, n)
    if (status /= MORVANE_OK) return
    if (size(state_in) < n) then
      status = morvane_state_check_c(model, state_in, int(size(state_in), c_size_t))
      return
    end if
    if (size(state_out) < n) then
      status = morvane_state_check_c(model, state_out, int(size(state_out), c_size_t))
      return
    end if
    status = morvane_step_c(model, time0, temp0, time1, temp1, state_in, state_out, result)
  end function

  ! Warning i of the run (from 0, as in C, to morvane_run_warning_count(run) - 1):
  ! its kind (MORVANE_WARNING_...) and its text, copied into `message`.
  integer(c_int) function morvane_run_warning(run, i, code, message) result(status)
    type(c_ptr), intent(in) :: run
    integer(c_size_t), intent(in) :: i
    integer(c_int), intent(out) :: code
    character(len=:), allocatable, intent(out) :: message
    type(c_ptr) :: p
    character(kind=c_char), pointer :: chars(:)
    integer :: k, n
    status = morvane_run_warning_c(run, i, code, p)
    if (status /= MORVANE_OK) then
      allocate(character(len=0) :: message)
      return
    end if
    n = int(c_strlen(p))
    call c_f_pointer(p, chars, [n])
    allocate(character(len=n) :: message)
    do k = 1, n
      message(k:k) = chars(k)
    end do
  end function

  integer(c_int) function morvane_steel_from_file(path, steel)
    character(len=*), intent(in) :: path
    type(c_ptr), intent(out) :: steel
    morvane_steel_from_file = morvane_steel_from_file_c(trim(path) // c_null_char, steel)
  end function

  ! The column index is C's, counted from 0.
  integer(c_int) function morvane_state_column_index(name, column)
    character(len=*), intent(in) :: name
    integer(c_size_t), intent(out) :: column
    morvane_state_column_index = morvane_state_column_index_c(trim(name) // c_null_char, column)
  end function

  integer(c_int) function morvane_network_from_files(dir, network)
    character(len=*), intent(in) :: dir
    type(c_ptr), intent(out) :: network
    morvane_network_from_files = morvane_network_from_files_c(trim(dir) // c_null_char, network)
  end function

  integer(c_int) function morvane_equilibrium_from_file(path, table)
    character(len=*), intent(in) :: path
    type(c_ptr), intent(out) :: table
    morvane_equilibrium_from_file = morvane_equilibrium_from_file_c(trim(path) // c_null_char, table)
  end function

  ! The run's bytes in `bytes` (allocated here), for a restart file.
  integer(c_int) function morvane_run_save_bytes(run, bytes) result(status)
    type(c_ptr), intent(in) :: run
    integer(c_int8_t), allocatable, target, intent(out) :: bytes(:)
    integer(c_size_t) :: size
    size = 0
    status = morvane_run_save(run, c_null_ptr, size)
    if (status /= MORVANE_OK) return
    allocate(bytes(size))
    status = morvane_run_save(run, c_loc(bytes), size)
  end function

  ! A run from the bytes of morvane_run_save_bytes.
  integer(c_int) function morvane_run_load_bytes(bytes, steel, network, run) result(status)
    ! contiguous: a section of an array (every second element) is copied into
    ! one block before its address goes to the library, which reads size(bytes)
    ! bytes from there.
    integer(c_int8_t), contiguous, target, intent(in) :: bytes(:)
    type(c_ptr), intent(in) :: steel, network
    type(c_ptr), intent(out) :: run
    status = morvane_run_load(c_loc(bytes), int(size(bytes), c_size_t), steel, network, run)
  end function

end module morvane
