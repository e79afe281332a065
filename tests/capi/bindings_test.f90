! The Fortran module's bindings beyond the run's: names of stages and
! statuses, a steel by its grade with its Ac3 and its diagrams, an
! equilibrium table from arrays, the columns, a schedule in segments, and the
! step on a state held in a row of a two-dimensional array (a section that is
! not one block) against the same step on a column, with the checks of a state
! too short or of another model.
!   bindings_test
program bindings_test
  use, intrinsic :: iso_c_binding
  use morvane
  implicit none
  type(c_ptr) :: steel, builtin, hot, network, model, other, table, run, copy
  type(morvane_model_options) :: options
  type(morvane_step_result) :: by_row, by_column
  type(morvane_state) :: s
  character(len=:), allocatable :: name, unit
  real(c_double) :: ac3
  real(c_double), allocatable :: rows(:, :), columns(:, :), times(:), temperatures(:)
  integer(c_int) :: source, status
  integer(c_size_t) :: column
  integer :: n, k
  integer :: failures = 0

  call check(morvane_stage_name(MORVANE_STAGE_PEARLITE_COLONIES, name), "stage name")
  call expect(name == "pearlite-colonies", "the stage's name is " // name)
  call check(morvane_status_name(MORVANE_ERROR_TIME, name), "status name")
  call expect(name == "MORVANE_ERROR_TIME", "the status's name is " // name)

  call check(morvane_steel_from_grade("42CrMo4", 5.0e-6_c_double, 0.2e-6_c_double, 10.0e-6_c_double, steel), "grade")
  call check(morvane_steel_ac3(steel, ac3, source), "Ac3")
  call expect(abs(ac3 - 790.0_c_double) < 1e-9_c_double .and. source == MORVANE_AC3_GIVEN, "42CrMo4's Ac3")
  call check(morvane_steel_with_ac3(steel, 800.0_c_double, hot), "with Ac3")
  call check(morvane_steel_ac3(hot, ac3, source), "Ac3")
  call expect(ac3 == 800.0_c_double, "the Ac3 given")
  call check(morvane_steel_with_builtin_equilibrium(steel, builtin), "builtin")
  call check(morvane_equilibrium_new([700.0_c_double, 745.0_c_double, 790.0_c_double, 1200.0_c_double], &
                                     [0.0_c_double, 0.54_c_double, 1.0_c_double, 1.0_c_double], table), "table")
  status = morvane_equilibrium_new([700.0_c_double, 745.0_c_double], [0.0_c_double], table)
  call expect(status == MORVANE_ERROR_ARGUMENT, "columns of two lengths refused")

  call check(morvane_state_column_index("martensite", column), "column index")
  call check(morvane_state_column(column, name, unit), "column")
  call expect(name == "martensite" .and. unit == "volume fraction", "column " // name // " in " // unit)
  call check(morvane_schedule_from_text("heat 10 K/s to 850; hold 10 s; quench", times, temperatures), "schedule")
  call expect(size(times) > 80 .and. temperatures(size(temperatures)) == 20.0_c_double, "the schedule's points")

  ! The step on a row and on a column of the state variables: the same bits.
  call check(morvane_network_default(network), "network")
  call check(morvane_model_options_default(options), "options")
  call check(morvane_model_new(steel, network, options, model), "model")
  call check(morvane_state_size(model, n), "size")
  allocate(rows(3, n), columns(n, 3))
  call check(morvane_state_init(model, rows(2, :)), "init row")
  call check(morvane_state_init(model, columns(:, 2)), "init column")
  call check(morvane_run_from_model(model, run), "run")
  call check(morvane_run_feed(run, times(1), temperatures(1), s), "feed")
  do k = 2, size(times)
    call check(morvane_step(model, times(k - 1), temperatures(k - 1), times(k), temperatures(k), rows(2, :), rows(2, :), &
                            by_row), "step row")
    call check(morvane_step(model, times(k - 1), temperatures(k - 1), times(k), temperatures(k), columns(:, 2), &
                            columns(:, 2), by_column), "step column")
    call check(morvane_run_feed(run, times(k), temperatures(k), s), "feed")
    if (transfer(by_row%state%austenite, 0_c_int64_t) /= transfer(by_column%state%austenite, 0_c_int64_t) .or. &
        transfer(by_row%martensite, 0_c_int64_t) /= transfer(by_column%martensite, 0_c_int64_t) .or. &
        transfer(by_row%state%austenite, 0_c_int64_t) /= transfer(s%austenite, 0_c_int64_t)) then
      call expect(.false., "the row, the column and the run differ")
      exit
    end if
  end do
  call expect(all(transfer(rows(2, :), 0_c_int64_t, n) == transfer(columns(:, 2), 0_c_int64_t, n)), &
              "the states of the row and the column differ")
  call expect(by_row%martensite > 0.5_c_double, "the quench formed no martensite")
  call check(morvane_run_copy(run, copy), "copy")
  call check(morvane_run_copy_into(copy, run), "copy into")
  status = morvane_step(model, times(size(times)), temperatures(size(times)), times(size(times)) + 1, 20.0_c_double, &
                        rows(2, 1:n - 1), rows(2, :), by_row)
  call expect(status == MORVANE_ERROR_ARGUMENT .and. index(morvane_last_error(), "doubles hold no state") > 0, &
              "a state one short: " // morvane_last_error())
  options%resolved = 1
  call check(morvane_model_new(builtin, network, options, other), "other model")
  ! (a resolved model's states are longer: too few values, or another model's)
  call expect(morvane_state_check(other, rows(2, :)) /= MORVANE_OK, "another model's state taken")
  call check(morvane_state_check(model, rows(2, :)), "its own model's state")

  call morvane_run_free(copy)
  call morvane_run_free(run)
  call morvane_model_free(other)
  call morvane_model_free(model)
  call morvane_equilibrium_free(table)
  call morvane_steel_free(builtin)
  call morvane_steel_free(hot)
  call morvane_steel_free(steel)
  call morvane_network_free(network)
  if (failures > 0) error stop 1
  write(*, '(a)') "the bindings hold"

contains

  subroutine check(status, what)
    integer(c_int), intent(in) :: status
    character(len=*), intent(in) :: what
    if (status /= MORVANE_OK) then
      write(*, '(a, ": ", a)') what, morvane_last_error()
      error stop 1
    end if
  end subroutine

  subroutine expect(condition, what)
    logical, intent(in) :: condition
    character(len=*), intent(in) :: what
    if (.not. condition) then
      write(*, '("failed: ", a)') what
      failures = failures + 1
    end if
  end subroutine

end program bindings_test
