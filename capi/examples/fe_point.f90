! A heat-conduction increment loop as an FE code runs it, with the material
! state of every integration point kept as the code keeps its state
! variables: a fixed number of real(8) values per point, in the code's own
! arrays, stepped by a pure function of (time, temperature, state).
!
!   phase_point(point, time0, temp0, time1, temp1, state_in, state_out, ...)
!     the user subroutine of the kind such codes call at every integration
!     point: one step of the model from the state at the start of the
!     increment to the state at its end, with the latent heat taken up over
!     the increment (J/m^3, to be subtracted from the heat balance) and its
!     derivative against the end temperature (J/(m^3 K), for the Newton
!     iterations of the heat equation). The state at the start is not
!     changed, so an increment the code cuts back is simply stepped again
!     from it.
!
! The main program heats two points at 10 K/s and 20 K/s to 950 degC in
! increments of 2 s, cutting every fifth increment back to two of 1 s. The
! accepted states are a column each of statev(:, point); the trial states a
! row each of trial(point, :), a section that is not one block. Halfway the
! state variables go into a restart file and are read back. It then checks
! that both points end on the bits of a run fed the accepted increments
! alone, and that the latent heat summed over the increments is the
! enthalpies times the fractions transformed. Run: fe_point INPUTFILE3.
module phase_points
  use morvane
  implicit none
  integer, parameter :: points = 2
  type(c_ptr) :: model = c_null_ptr

contains

  subroutine stop_on(status, what)
    integer(c_int), intent(in) :: status
    character(len=*), intent(in) :: what
    if (status /= MORVANE_OK) then
      write(*, '(a, ": ", a)') what, morvane_last_error()
      error stop 1
    end if
  end subroutine

  subroutine phase_point(time0, temp0, time1, temp1, state_in, state_out, austenite, latent_heat, dlatent_dT)
    real(c_double), intent(in) :: time0, temp0, time1, temp1
    real(c_double), intent(in) :: state_in(:)
    real(c_double), intent(inout) :: state_out(:)
    real(c_double), intent(out) :: austenite, latent_heat, dlatent_dT
    type(morvane_step_result) :: result
    call stop_on(morvane_step(model, time0, temp0, time1, temp1, state_in, state_out, result), "step")
    austenite = result%state%austenite
    latent_heat = result%latent_heat_J_per_m3
    dlatent_dT = result%dlatent_heat_dT1
  end subroutine

end module phase_points

program fe_point
  use phase_points
  implicit none
  character(len=1024) :: steel_file
  real(c_double), parameter :: rate(points) = [10.0_c_double, 20.0_c_double]  ! K/s
  real(c_double), parameter :: end_time = 93.0_c_double                      ! s
  real(c_double) :: time, step, temp0, temp1, austenite(points), heat(points), expected, latent, dlatent
  real(c_double) :: largest_dlatent(points)
  real(c_double), allocatable :: statev(:, :), trial(:, :), start(:)
  integer :: increment, p, cut, n, unit
  type(c_ptr) :: steel, network, run
  type(morvane_model_options) :: options
  type(morvane_state) :: fed
  character(len=:), allocatable :: stage
  logical :: ok

  if (command_argument_count() /= 1) then
    write(*, '(a)') "usage: fe_point INPUTFILE3"
    error stop 2
  end if
  call get_command_argument(1, steel_file)
  call stop_on(morvane_steel_from_file(steel_file, steel), "steel")
  call stop_on(morvane_network_default(network), "network")
  call stop_on(morvane_model_options_default(options), "options")
  call stop_on(morvane_model_new(steel, network, options, model), "model")
  call stop_on(morvane_state_size(model, n), "state size")
  write(*, '("state variables per point: ", i0, " (at most ", i0, ")")') n, MORVANE_STATE_MAX_DOUBLES
  allocate(statev(n, points), trial(points, n), start(n))
  do p = 1, points
    call stop_on(morvane_state_init(model, statev(:, p)), "state")
  end do
  start = statev(:, 1)

  ! The FE code's increments: every fifth is tried at 2 s, cut back, and done
  ! at 1 s from the same state; the heat of the accepted attempts is summed.
  heat = 0
  largest_dlatent = 0
  time = 0
  increment = 0
  do while (time < end_time)
    increment = increment + 1
    do cut = 1, merge(2, 1, mod(increment, 5) == 0)
      step = merge(1.0_c_double, 2.0_c_double, cut == 2)
      do p = 1, points
        temp0 = min(950.0_c_double, 20.0_c_double + rate(p) * time)
        temp1 = min(950.0_c_double, 20.0_c_double + rate(p) * (time + step))
        call phase_point(time, temp0, time + step, temp1, statev(:, p), trial(p, :), austenite(p), latent, dlatent)
        if (cut == merge(2, 1, mod(increment, 5) == 0)) then
          heat(p) = heat(p) + latent
          largest_dlatent(p) = max(largest_dlatent(p), abs(dlatent))
        end if
      end do
    end do
    ! Accepted: the trial states are the states of the next increment.
    do p = 1, points
      statev(:, p) = trial(p, :)
    end do
    time = time + step
    if (increment == 20) then
      ! A restart: the state variables into a file and back.
      open(newunit=unit, status='scratch', access='stream', form='unformatted')
      write(unit) statev
      statev = 0
      rewind(unit)
      read(unit) statev
      close(unit)
    end if
  end do

  ! The accepted increments fed to a run of the model, without cut-backs or
  ! restarts.
  ok = .true.
  do p = 1, points
    call stop_on(morvane_run_from_model(model, run), "run")
    call stop_on(morvane_run_feed(run, 0.0_c_double, 20.0_c_double, fed), "feed")
    time = 0
    increment = 0
    do while (time < end_time)
      increment = increment + 1
      step = merge(1.0_c_double, 2.0_c_double, mod(increment, 5) == 0)
      temp1 = min(950.0_c_double, 20.0_c_double + rate(p) * (time + step))
      call stop_on(morvane_run_feed(run, time + step, temp1, fed), "feed")
      time = time + step
    end do
    call stop_on(morvane_stage_name(nint(statev(MORVANE_STATE_STAGE, p), c_int), stage), "stage")
    write(*, '("point ", i0, ": ", f0.1, " s ", f0.1, " degC, austenite ", f0.6, ", its carbon ", f0.4, &
             & " wt.%, stage ", a)') p, statev(MORVANE_STATE_TIME, p), statev(MORVANE_STATE_TEMPERATURE, p), &
        statev(MORVANE_STATE_AUSTENITE, p), statev(MORVANE_STATE_AUSTENITE_CARBON, p), stage
    if (transfer(fed%austenite, 0_c_int64_t) /= transfer(statev(MORVANE_STATE_AUSTENITE, p), 0_c_int64_t) .or. &
        transfer(fed%pearlite, 0_c_int64_t) /= transfer(statev(MORVANE_STATE_PEARLITE, p), 0_c_int64_t) .or. &
        transfer(fed%ferrite, 0_c_int64_t) /= transfer(statev(MORVANE_STATE_FERRITE, p), 0_c_int64_t) .or. &
        fed%stage /= nint(statev(MORVANE_STATE_STAGE, p))) then
      write(*, '("point ", i0, ": the steps with cut-backs and a restart differ from the run")') p
      ok = .false.
    end if
    expected = MORVANE_DENSITY * (MORVANE_PEARLITE_ENTHALPY * (start(MORVANE_STATE_PEARLITE) - fed%pearlite) + &
                                  MORVANE_FERRITE_ENTHALPY * (start(MORVANE_STATE_FERRITE) - fed%ferrite))
    write(*, '("point ", i0, ": latent heat taken up ", es12.5, " J/m^3 (enthalpies times fractions ", es12.5, &
             & "), largest d/dT ", es12.5, " J/(m^3 K)")') p, heat(p), expected, largest_dlatent(p)
    if (abs(heat(p) - expected) > 1.0e-9_c_double * abs(expected)) ok = .false.
    if (.not. (largest_dlatent(p) > 0)) ok = .false.
    call morvane_run_free(run)
  end do
  call morvane_model_free(model)
  call morvane_steel_free(steel)
  call morvane_network_free(network)
  if (.not. ok) error stop 1
  write(*, '(a)') "cut-backs and a restart: the same bits as the uninterrupted runs"
end program fe_point
