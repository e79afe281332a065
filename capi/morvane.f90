! The Fortran module `morvane` over the C interface (morvane.h), by
! iso_c_binding. Compile it with your own sources; link with -lmorvane.
!
! Handles are type(c_ptr). Every function but morvane_last_error returns an
! integer(c_int) status, MORVANE_OK (0) on success; the message of the last
! failure of the calling thread is morvane_last_error(). Names taking text take
! Fortran strings (trailing blanks are trimmed). For restart files,
! morvane_run_save_bytes and morvane_run_load_bytes move a run to and from an
! integer(c_int8_t) array.
module morvane
  use, intrinsic :: iso_c_binding
  implicit none

  integer(c_int), parameter :: MORVANE_OK = 0, MORVANE_ERROR_ARGUMENT = 1, MORVANE_ERROR_FILE = 2, &
                               MORVANE_ERROR_STEEL = 3, MORVANE_ERROR_RUN = 4, MORVANE_ERROR_RANGE = 5, &
                               MORVANE_ERROR_BUFFER = 6, MORVANE_ERROR_MEMORY = 7, MORVANE_ERROR_INTERNAL = 8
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
                               MORVANE_WARNING_AC1_BELOW_ABSOLUTE_ZERO = 18, MORVANE_WARNING_START_IN_KELVIN = 19
  real(c_double), parameter :: MORVANE_PEARLITE_ENTHALPY = 82000.0_c_double  ! J/kg
  real(c_double), parameter :: MORVANE_FERRITE_ENTHALPY = 16000.0_c_double   ! J/kg
  real(c_double), parameter :: MORVANE_DENSITY = 7800.0_c_double             ! kg/m^3

  type, bind(C) :: morvane_state
    real(c_double) :: time = 0, temperature = 0, austenite = 0, pearlite = 0, ferrite = 0, austenite_carbon = 0
    integer(c_int) :: stage = 0
  end type morvane_state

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
    subroutine morvane_equilibrium_free(table) bind(C, name="morvane_equilibrium_free")
      import :: c_ptr
      type(c_ptr), value :: table
    end subroutine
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
    function c_strlen(s) result(n) bind(C, name="strlen")
      import :: c_ptr, c_size_t
      type(c_ptr), value :: s
      integer(c_size_t) :: n
    end function
  end interface

contains

  ! The message of the calling thread's last failure.
  function morvane_last_error() result(message)
    character(len=:), allocatable :: message
    type(c_ptr) :: p
    character(kind=c_char), pointer :: chars(:)
    integer :: k, n
    p = morvane_last_error_c()
    n = int(c_strlen(p))
    call c_f_pointer(p, chars, [n])
    allocate(character(len=n) :: message)
    do k = 1, n
      message(k:k) = chars(k)
    end do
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
